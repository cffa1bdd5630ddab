#pragma once

// Article-like GBK text for benchmarks: paragraphs of news sentences with inline tags,
// addresses and entities, the same for a given size and seed.

#include <random>
#include <string>

namespace vesk::bench {

inline const char* const kSentences[] = {
    "记者从有关部门获悉，今年前三季度全国规模以上工业增加值同比增长百分之四点八。",
    "专家指出，&ldquo;稳中求进&rdquo;仍是当前经济工作的总基调&mdash;&mdash;这一点不会改变。",
    "据统计，该市新建充电桩&#x32;&#x30;&#x30;&#x30;余个，覆盖率达到&#57;&#48;%以上。",
    "会议强调，要坚持以人民为中心的发展思想，切实保障和改善民生&hellip;&hellip;",
    "相关负责人表示：&lsquo;下一步将继续加大投入力度&rsquo;，推动项目尽快落地。",
    "截至目前，累计完成投资&nbsp;12.6&nbsp;亿元，占年度计划的&nbsp;87&nbsp;%。",
    "业内人士认为，价格&lt;成本&gt;的局面难以持久，行业整合在所难免。",
    "此次活动吸引了来自全国各地的数千名游客，现场气氛热烈&amp;井然有序。",
};

inline const char* const kDecorations[] = {
    "<strong>", "</strong>", "<br />", "<span style=\"color:#333\">", "</span>",
    "<a href=\"http://www.example.com/news/2024/1105/12345.html\" target=\"_blank\">", "</a>",
    "<img src=\"/d/file/p/2024/11-05/a1b2c3.jpg\" width=\"600\" height=\"400\" />",
};

// GBK article of `size` bytes: paragraphs of sentences with inline tags and entities.
inline std::string articleText(size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 1024);
    while (out.size() < size) {
        out += "<p style=\"text-indent:2em\">　　";
        const int sentences = 3 + static_cast<int>(rng() % 5);
        for (int i = 0; i < sentences; ++i) {
            out += kSentences[rng() % std::size(kSentences)];
            if (rng() % 3 == 0) out += kDecorations[rng() % std::size(kDecorations)];
        }
        out += "</p>\r\n";
    }
    out.resize(size);
    return out;
}

} // namespace vesk::bench
