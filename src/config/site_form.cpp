/*
 * Converts between a site's record and the values its form shows, and checks a record for its
 * required texts. Tables of member pointer pairs drive most of the work: fields whose types match
 * or convert by a cast go through two copy templates, while numbers held as text go through
 * parsing and formatting loops. The addresses, the page name choice and the column tree follow no
 * table and are handled one by one after the loops.
 */
#include "config/site_form.h"

#include <charconv>
#include <utility>

#include "text/text_helpers.h"

namespace vesk {
namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same float, so
// 0.01f shows as 0.01 and not as the longer digits of its double value. It adds no terminating
// zero, so the string is built from the end pointer; 32 characters are enough for any float in
// this form.
std::string floatText(float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Fields shown as they are stored; both directions of the mapping walk these tables,
// so a field can never be carried one way and forgotten the other.
template <class Shown, class Stored = Shown>
using Field = std::pair<Shown SiteFormValues::*, Stored SiteConfig::*>;

using F = SiteFormValues;
using S = SiteConfig;

// The domain and the admin directory are left out because reading them needs more than a copy.
constexpr Field<std::string> kTexts[] = {
    {&F::userName, &S::userName},           {&F::password, &S::password},
    {&F::securityAnswer, &S::securityAnswer}, {&F::loginAuthCode, &S::loginAuthCode},
    {&F::articleDir, &S::articleDir},       {&F::fileFilter, &S::fileFilter},
    {&F::keywordList, &S::keywordList},     {&F::tagList, &S::tagList},
    {&F::authorList, &S::authorList},       {&F::infoSource, &S::infoSource},
    {&F::scheduleTimeOfDay, &S::scheduleTimeOfDay}, {&F::flashPrefix, &S::flashPrefix},
};

constexpr Field<bool> kFlags[] = {
    {&F::useHttps, &S::useHttps},           {&F::deleteAfterPost, &S::deleteAfterPost},
    {&F::firstLineTitle, &S::firstLineTitle}, {&F::paragraphTags, &S::paragraphTags},
    {&F::urlNoDate, &S::urlNoDate},         {&F::titleBold, &S::titleBold},
    {&F::titleItalic, &S::titleItalic},     {&F::titleStrike, &S::titleStrike},
    {&F::closeComments, &S::closeComments}, {&F::firstPostImmediate, &S::firstPostImmediate},
    {&F::keywordLinks, &S::keywordLinks},   {&F::saveRemoteImages, &S::saveRemoteImages},
    {&F::watermark, &S::watermark},         {&F::saveRemoteFlash, &S::saveRemoteFlash},
    {&F::imagePaging, &S::imagePaging},     {&F::bytePaging, &S::bytePaging},
};

// Drop-down indices and the colour picker's value.
constexpr Field<int> kIndices[] = {
    {&F::securityQuestion, &S::securityQuestion},
    {&F::fileEncoding, &S::fileEncoding},   {&F::titleColor, &S::titleColor},
    {&F::recommendLevel, &S::recommendLevel}, {&F::headlineLevel, &S::headlineLevel},
    {&F::topLevel, &S::topLevel},           {&F::accessGroup, &S::accessGroup},
    {&F::scheduleUnit, &S::scheduleUnit},
    {&F::columnTreeSelection, &S::columnTreeSelection},
};

// Drop-downs whose index is one of the record's choices.
constexpr Field<int, SiteCharset> kCharsets[] = {{&F::siteEncoding, &S::siteEncoding}};
// Each enum needs a table of its own, because the stored type is part of the table's type.
constexpr Field<int, WordMode> kWordModes[] = {{&F::keywordMode, &S::keywordMode}, {&F::tagMode, &S::tagMode}};
constexpr Field<int, RefreshMode> kRefreshModes[] = {{&F::refreshMode, &S::refreshMode}};

// Number boxes: integers from their text, 0 when it is not a number.
constexpr Field<std::string, int> kNumbers[] = {
    {&F::postLimit, &S::postLimit},         {&F::keywordCountMin, &S::keywordCountMin},
    {&F::keywordCountMax, &S::keywordCountMax}, {&F::tagCountMin, &S::tagCountMin},
    {&F::tagCountMax, &S::tagCountMax},     {&F::summaryLenMin, &S::summaryLenMin},
    {&F::summaryLenMax, &S::summaryLenMax}, {&F::urlLettersMin, &S::urlLettersMin},
    {&F::urlLettersMax, &S::urlLettersMax}, {&F::clicksMin, &S::clicksMin},
    {&F::clicksMax, &S::clicksMax},         {&F::downloadsMin, &S::downloadsMin},
    {&F::downloadsMax, &S::downloadsMax},   {&F::deductPoints, &S::deductPoints},
    {&F::scheduleStep, &S::scheduleStep},   {&F::pageBytes, &S::pageBytes},
    {&F::thumbImageIndex, &S::thumbImageIndex}, {&F::thumbWidth, &S::thumbWidth},
    {&F::thumbHeight, &S::thumbHeight},
};

// Interval boxes: single-precision seconds.
constexpr Field<std::string, float> kSeconds[] = {
    {&F::intervalMin, &S::intervalMin},
    {&F::intervalMax, &S::intervalMax},
};

// The array reference lets the compiler deduce both field types and the length from the table. The
// cast changes nothing for equal types and turns a drop-down index into its enum; an index outside
// the named choices is kept as it is.
template <class T, class U, size_t N>
void copyToSite(const F& f, S& s, const Field<T, U> (&fields)[N]) {
    for (const auto& [shown, stored] : fields) s.*stored = static_cast<U>(f.*shown);
}

template <class T, class U, size_t N>
void copyToForm(const S& s, F& f, const Field<T, U> (&fields)[N]) {
    for (const auto& [shown, stored] : fields) f.*shown = static_cast<T>(s.*stored);
}

} // namespace

// The enabled flag and the date directories are not taken from the form: the result has true and
// an empty list there. A caller that replaces an existing record must carry these two over itself
// to keep them.
SiteConfig readFromControls(const SiteFormValues& f) {
    SiteConfig s;
    copyToSite(f, s, kTexts);
    copyToSite(f, s, kFlags);
    copyToSite(f, s, kIndices);
    copyToSite(f, s, kCharsets);
    copyToSite(f, s, kWordModes);
    copyToSite(f, s, kRefreshModes);
    for (const auto& [shown, stored] : kNumbers) s.*stored = TextToInt(f.*shown);
    for (const auto& [shown, stored] : kSeconds) s.*stored = TextToFloat(f.*shown);

    s.domain = BareUrl(f.domain);
    s.adminDir = BareUrl(f.adminDir);
    // Tested after BareUrl, so that input which it reduces to nothing also gets the default.
    if (s.adminDir.empty()) s.adminDir = "e/admin";
    // Random letters win if both flags are set, and Default results when neither is; urlDefault
    // itself is not consulted.
    s.urlNameMode = f.urlRandomLetters   ? PageNameMode::RandomLetters
                    : f.urlTitleInitials ? PageNameMode::TitleInitials
                                         : PageNameMode::Default;
    s.columnTree = f.columnTree;
    // Derived from the same tree that is stored, so the id list cannot disagree with the ticks.
    s.columnIds = tickedColumnIds(f.columnTree);
    return s;
}

SiteFormValues writeToControls(const SiteConfig& s) {
    SiteFormValues f;
    copyToForm(s, f, kTexts);
    copyToForm(s, f, kFlags);
    copyToForm(s, f, kIndices);
    copyToForm(s, f, kCharsets);
    copyToForm(s, f, kWordModes);
    copyToForm(s, f, kRefreshModes);
    // Includes thumbImageIndex, whose box is emptied further down when the number is 0; reading
    // the empty box gives 0 again.
    for (const auto& [shown, stored] : kNumbers) f.*shown = IntToText(s.*stored);
    for (const auto& [shown, stored] : kSeconds) f.*shown = floatText(s.*stored);

    f.domain = s.domain;
    f.adminDir = s.adminDir;
    f.urlTitleInitials = s.urlNameMode == PageNameMode::TitleInitials;
    f.urlRandomLetters = s.urlNameMode == PageNameMode::RandomLetters;
    // Computed from the other two, so exactly one of the three is set. A stored mode outside the
    // named ones, such as 7, shows as the default and is read back as 0.
    f.urlDefault = !f.urlTitleInitials && !f.urlRandomLetters;
    // No thumbnail is shown as an empty box.
    if (s.thumbImageIndex == 0) f.thumbImageIndex.clear();
    f.columnTree = s.columnTree;
    return f;
}

// Returns the message for the first check that fails, in the order domain, user, password; an
// empty string means that all three are present. The domain is reduced by BareUrl first, so a
// record that did not come from the form is held to the same rule.
std::string validateSite(const SiteConfig& site) {
    if (BareUrl(site.domain).empty()) return "域名不能为空！";
    if (site.userName.empty()) return "用户不能为空！";
    if (site.password.empty()) return "密码不能为空！";
    return {};
}

} // namespace vesk
