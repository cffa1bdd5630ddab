/*
 * Builds the HTML answers of a pretend CMS back end as strings: login, admin frame, column menu,
 * column and article lists, their forms, messages and public pages. No state is kept here; each
 * function appends text in order from its arguments. Style runs through nearly all of them: its
 * tokens reach links by showToken, changeToken and actionPair, and forms by hashInputs and
 * actionInput. Its attribute spelling touches just the markup made with attr(), while the rest is
 * fixed text. Callers hand over the columns already ordered, and only the nested menu rebuilds the
 * hierarchy from parent ids.
 */
#include "fake_backend/pages.h"

#include <cctype>

namespace vesk::fake::pages {
namespace {

// Works on single bytes, so it suits ASCII tag and attribute names. A GBK trail byte can fall
// within a to z and would be changed, which is why values never pass through here.
std::string upper(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because toupper has undefined behaviour for negative
    // values other than EOF, and char may be signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Ends with the head closed and the body not yet opened, so callers start with their own body tag.
// `extra` lands after the stylesheet link, still inside the head, which is where pages put their
// scripts.
std::string head(const Style& s, std::string_view title, std::string_view extra = {}) {
    std::string out =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<html>\r\n<head>\r\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    // Changes the declared charset and nothing else; the bytes appended here are the same either
    // way, so the label must agree with the conversion done afterwards.
    out += s.utf8 ? "utf-8" : "gb2312";
    out += "\">\r\n<title>";
    out += title;
    out += "</title>\r\n<link href=\"adminstyle/1/adminstyle.css\" rel=\"stylesheet\" type=\"text/css\">\r\n";
    out += extra;
    out += "</head>\r\n";
    return out;
}

// A tag or attribute name, in capitals when the style asks for it.
std::string name(const Style& s, std::string_view n) {
    return s.upperCase ? upper(n) : std::string(n);
}

// One attribute the admin client parses, written as the style says.
std::string attr(const Style& s, std::string_view n, std::string_view value) {
    // Escaping comes before the style is chosen, so a value carries the same entities in each
    // spelling.
    const std::string v = escape(value);
    std::string out = " " + name(s, n);
    switch (s.attrs) {
    case AttrStyle::Double: return out + "=\"" + v + "\"";
    case AttrStyle::Single: return out + "='" + v + "'";
    // An empty value still gets its quotes. Without them the text would read value= size=60, and
    // an HTML parser would take size=60 as the value.
    case AttrStyle::Bare: return out + "=" + (v.empty() ? std::string("\"\"") : v);
    case AttrStyle::Spaced: return out + " =  \"" + v + "\"";
    // The blanks around the equals sign are full-width ideographic spaces, not ASCII ones.
    // Retyping them as ordinary spaces would lose the case, since HTML does not count the wide
    // ones as white space.
    case AttrStyle::FullWidth: return out + "　=　'" + v + "'";
    }
    return out;
}

// The same name serves as name and id. With capitals and single quotes, pripath with an empty
// value and size 30 gives <INPUT NAME='pripath' TYPE='text' ID='pripath' VALUE='' SIZE='30'>:
// capitals reach the names, never the values.
std::string textInput(const Style& s, std::string_view n, std::string_view value, std::string_view size) {
    return "<" + name(s, "input") + attr(s, "name", n) + attr(s, "type", "text") + attr(s, "id", n) +
           attr(s, "value", value) + attr(s, "size", size) + ">";
}

std::string num(long long v) {
    return std::to_string(v);
}

// Keeps the trailing slash, so that this and lastSegment() join back into the path: "a/b/c" splits
// into "a/b/" and "c". A path without a slash has an empty parent and is its own last segment.
std::string parentPathOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string lastSegment(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One column's row of the menu; a folder's row is followed by its wrapper row, whose
// table holds `children`. 8.0 has no right-click handler: a terminal row names its
// parent in tourl(), a folder's row names only itself.
std::string menuRow(const Column& c, const std::string& children, Version version, bool last) {
    const std::string id = num(c.id);
    const std::string bid = num(c.parent);
    const bool v80 = version == Version::V80;
    if (c.terminal) {
        // The condition groups as (v80 && !last), so "file" appears only for a terminal row on 8.0
        // that is not the last of its level; the other terminal rows get "file1".
        const std::string cls = v80 && !last ? "file" : "file1";
        // The handlers are unquoted attributes, so their arguments must stay free of blanks, or
        // the attribute would end early. Column 12 under 3 gives onclick=tourl(3,12), the argument
        // order that the script in menuPage() expects.
        return "<tr><td id=\"pr" + id + "\" class=\"" + cls + "\" onclick=\"\"><a onclick=tourl(" + bid + "," + id +
               ") onmouseout=chft(this,0," + id + ") onmouseover=chft(this,1," + id + ")" +
               (v80 ? std::string() : " oncontextmenu=ShRM(this," + bid + "," + id + ",'',1)") + ">" + c.name +
               "</a></td></tr>";
    }
    // The id given to chengstate() and the "item" id of the wrapper row must agree: the script in
    // menuPage() puts "item" before the number to find the row. The wrapper starts hidden, so a
    // folder is closed until clicked, yet its children are already in the page.
    return "<tr><td id=\"pr" + id + "\" class=\"" + (last ? "menu3" : "menu1") + "\" onclick=\"chengstate('" + id +
           "')\"><a onmouseout=chft(this,0," + id + ") onmouseover=chft(this,1," + id + ")" +
           (v80 ? std::string() : " oncontextmenu=ShRM(this," + bid + "," + id + ",'',0)") + ">" + c.name +
           "</a></td></tr><tr id=\"item" + id + "\" style=\"display:none\"><td class=\"" + (last ? "list1" : "list") +
           "\"><table border=0 cellspacing=0 cellpadding=0>" + children + "</table></td></tr>";
}

// Each level scans the whole list for columns with this parent and keeps their relative order,
// then recurses into folders. The parent links must form no loop reachable from the starting id,
// or the recursion would not end. A column whose parent is not in the list, or is terminal, does
// not appear.
std::string nestedRows(const std::vector<Column>& all, int parent, Version version) {
    // The level is collected before anything is written because menuRow() must know which row is
    // last. The pointers refer to elements of `all`, which stays unchanged meanwhile, so comparing
    // with here.back() identifies the last row by position, not by id.
    std::vector<const Column*> here;
    for (const Column& c : all) {
        if (c.parent == parent) here.push_back(&c);
    }
    std::string out;
    for (const Column* c : here)
        out += menuRow(*c, c->terminal ? std::string() : nestedRows(all, c->id, version), version, c == here.back());
    return out;
}

} // namespace

// The leading ampersand is part of the result, so callers can append it without checking whether
// the style has action tokens; an unset function must be tested first, as calling it would throw
// std::bad_function_call.
std::string actionPair(const Style& s, std::string_view action) {
    return s.actionToken ? "&" + s.actionToken(action) : std::string();
}

std::string actionInput(const Style& s, std::string_view action) {
    if (!s.actionToken) return {};
    const std::string pair = s.actionToken(action);
    // Splits at the first equals sign, so a value may contain more of them. The pair must have
    // one: otherwise npos + 1 wraps to 0 and the whole pair would become both name and value.
    const std::size_t eq = pair.find('=');
    return "<input type=hidden name=" + pair.substr(0, eq) + " value=\"" + pair.substr(eq + 1) + "\">";
}

std::string hashInputs(const Style& s) {
    const auto hidden = [](const std::string& pair) {
        const std::size_t eq = pair.find('=');
        return "<input type=hidden name=" + pair.substr(0, eq) + " value=" + pair.substr(eq + 1) + ">";
    };
    // Decoys of the real inputs' shapes, fixed so that pages stay the same between calls.
    const bool decoys = s.version == Version::V80;
    // On 8.0 the real inputs sit between decoys: with both tokens set the order is decoy ehash,
    // real ehash, decoy rhash, real rhash, decoy ehash. A client that takes the first or last
    // input starting with "ehash_" therefore gets a wrong one. The decoys appear even when the
    // style has no tokens.
    std::string out = decoys ? hidden("ehash_d236=012d76fadd06dd9232fc") : std::string();
    if (!s.ehash.empty()) out += hidden(s.ehash);
    if (decoys) out += hidden("rhash_8c1e=4f0a33b1c9de");
    if (!s.rhash.empty()) out += hidden(s.rhash);
    if (decoys) out += hidden("ehash_71fa=9b3e7c1d20aa5f6e4c88");
    return out;
}

std::string showToken(const Style& s) {
    return s.ehash.empty() ? std::string() : "&" + s.ehash;
}

// Each part brings its own ampersand and vanishes when empty: ehash_a=1 with rhash_b=2 gives
// "&ehash_a=1&rhash_b=2", and without an rhash the result equals showToken().
std::string changeToken(const Style& s) {
    std::string out = showToken(s);
    if (!s.rhash.empty()) out += "&" + s.rhash;
    return out;
}

// Reads the source once and writes to a separate string, so the ampersands it adds are not escaped
// again, though an entity already in the input is: "&lt;" becomes "&amp;lt;". Going byte by byte
// does not split GBK characters, as their trail bytes start at 0x40, above the four characters
// matched.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string refreshElement(std::string_view url) {
    return "<meta http-equiv=\"refresh\" content=\"0;url=" + std::string(url) + "\">";
}

// The script sets three timers, at 1, 2 and 3 seconds, and only the call with num equal to secs
// moves on, so the jump comes after 3 seconds. `gotoUrl` is placed both in a single-quoted script
// string and in a double-quoted href, so it must contain neither kind of quote. `headExtra`
// follows the script within the head.
std::string messagePage(const Style& s, std::string_view inner, std::string_view gotoUrl,
                        std::string_view headExtra) {
    std::string script =
        "<SCRIPT language=javascript>\r\nvar secs=3;\r\nfor(i=1;i<=secs;i++)\r\n"
        "{ window.setTimeout(\"update(\" + i + \")\", i * 1000); }\r\nfunction update(num)\r\n"
        "{ if(num == secs) { self.location.href='";
    script += gotoUrl;
    script += "'; } }\r\n</SCRIPT>\r\n";
    script += headExtra;
    std::string out = head(s, "信息提示", script);
    out += "<body>\r\n<br><br><br><br><br><br>\r\n"
           "<table width=\"500\" border=\"0\" align=\"center\" cellpadding=\"3\" cellspacing=\"1\" class=\"tableborder\">\r\n"
           "  <tr class=\"header\">\r\n    <td height=\"25\"><div align=\"center\">信息提示</div></td>\r\n  </tr>\r\n"
           "  <tr bgcolor=\"#FFFFFF\">\r\n    <td height=\"80\"><div align=\"center\">\r\n      <br>\r\n      ";
    out += inner;
    out += "\r\n      <br><br><a href=\"";
    out += gotoUrl;
    out += "\">如果您的浏览器没有自动跳转，请点击这里</a>\r\n      <br><br>\r\n    </div></td>\r\n  </tr>\r\n"
           "</table>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string errorPage(const Style& s, std::string_view text) {
    // The address works in both places messagePage() puts it, as the script's location and as the
    // link's target, and each takes the browser one page back.
    return messagePage(s, "<b>" + std::string(text) + "</b>", "javascript:history.go(-1)");
}

std::string loginPage(const Style& s) {
    std::string out = head(s, "帝国网站管理系统 - 登录");
    out += "<body>\r\n<form name=\"login\" id=\"login\" method=\"post\" action=\"ecmsadmin.php\">\r\n"
           "<input type=\"hidden\" name=\"enews\" value=\"login\">\r\n"
           "<table width=\"420\" border=\"0\" align=\"center\" cellpadding=\"3\" cellspacing=\"1\" class=\"tableborder\">\r\n"
           "<tr class=\"header\"><td colspan=\"2\">管理员登录</td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>用户名：</td><td><input name=\"username\" type=\"text\" size=\"24\"></td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>密码：</td><td><input name=\"password\" type=\"password\" size=\"24\"></td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>安全提问：</td><td><select name=\"equestion\">"
           "<option value=\"0\">无安全提问</option><option value=\"1\">母亲的名字</option>"
           "<option value=\"2\">爷爷的名字</option><option value=\"3\">父亲出生的城市</option>"
           "<option value=\"4\">您其中一位老师的名字</option><option value=\"5\">您个人计算机的型号</option>"
           "<option value=\"6\">您最喜欢的餐馆名称</option><option value=\"7\">驾驶执照的最后四位数字</option>"
           "</select></td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>回答：</td><td><input name=\"eanswer\" type=\"text\" size=\"24\"></td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>认证码：</td><td><input name=\"loginauth\" type=\"password\" size=\"24\"></td></tr>\r\n"
           "<tr bgcolor=\"#FFFFFF\"><td>&nbsp;</td><td><input type=\"submit\" name=\"Submit\" value=\"登录\"></td></tr>\r\n"
           "</table>\r\n</form>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string adminPage(const Style& s, std::string_view exitLink) {
    // Here the token is the first parameter of each address, so it needs a question mark where
    // showToken() would give an ampersand. Without a token the addresses carry no query at all.
    const std::string query = s.ehash.empty() ? std::string() : "?" + s.ehash;
    // The script reaches the frame called "main" through parent. In a top-level window parent is
    // the window itself, so this finds the iframe at the end of the page; renaming it would also
    // break tourl() in the menu.
    std::string out = head(s, "帝国网站管理系统",
                           "<script>\r\nfunction JumpToMain(url){\r\n\tparent.main.location.href=url;\r\n}\r\n</script>\r\n");
    out += "<body>\r\n<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\r\n<tr>\r\n"
           "<td height=\"30\">欢迎您：<b>";
    out += s.user;
    out += "</b></td>\r\n<td><div align=\"right\"><a href=\"main.php";
    out += query;
    out += "\" target=\"main\">后台首页</a> | <a href=\"../../\" target=\"_blank\">网站首页</a> | "
           "<a href=\"#ecms\" onclick=\"if(confirm('确认要退出系统？')){JumpToMain('";
    out += exitLink;
    out += "');}\">退出</a></div></td>\r\n</tr>\r\n</table>\r\n"
           "<iframe name=\"left\" id=\"left\" src=\"ListEnews.php";
    out += query;
    out += "\" width=\"200\" height=\"600\"></iframe>\r\n<iframe name=\"main\" id=\"main\" src=\"main.php";
    out += query;
    out += "\" width=\"780\" height=\"600\"></iframe>\r\n</body>\r\n</html>\r\n";
    return out;
}

// The token is written into the script once, as the tail of the address tourl() builds: parent 3
// and column 12 give ListNews.php?bclassid=3&classid=12 followed by showToken(). Terminal rows
// then pass only ids.
std::string menuPage(const Style& s, const std::vector<Column>& treeOrder, MenuLayout layout,
                     const std::vector<Column>& insertionOrder) {
    std::string out = head(s, "菜单",
                           "<script>\r\nfunction chengstate(menuid){\r\n\tvar item=document.getElementById('item'+menuid);\r\n"
                           "\titem.style.display=item.style.display=='none'?'':'none';\r\n}\r\n"
                           "function tourl(bclassid,classid){\r\n\tparent.main.location.href='ListNews.php?bclassid='+bclassid+'&classid='+classid+'" +
                               showToken(s) + "';\r\n}\r\n</script>\r\n");
    out += "<body topmargin=\"0\">\r\n<table border=0 cellspacing=0 cellpadding=0 width=\"100%\">\r\n"
           "<tr><td class=\"guide\"><a href=\"ListAllInfo.php";
    out += s.ehash.empty() ? std::string() : "?" + s.ehash;
    // No line break may follow until the table closes. menuRow() adds none either, which keeps the
    // whole menu on the single line that the header promises.
    out += "\" target=\"main\"><b>管理信息</b></a></td></tr>";
    if (layout == MenuLayout::Flat) {
        // Every column as its own top-level row, in the order the site got them.
        for (const Column& c : insertionOrder) out += menuRow(c, std::string(), s.version, false);
    } else {
        // Parent 0 stands for the root, matching the value of the root option in classEditPage().
        out += nestedRows(treeOrder, 0, s.version);
    }
    out += "</table>\r\n</body>\r\n</html>\r\n";
    return out;
}

// `depths` runs parallel to `treeOrder` and must be at least as long, as it is indexed without a
// check.
std::string classListPage(const Style& s, const std::vector<Column>& treeOrder, const std::vector<int>& depths,
                          std::string_view frontBase) {
    std::string extra;
    if (s.version == Version::V80) {
        // In this address the tokens come first and enews last, while the delete link in each row
        // starts with enews and classid. Parameter order therefore cannot be relied on when
        // reading DelClass addresses from the page.
        extra = "<script>\r\nfunction delc(classid){\r\n\tif(confirm('确认要删除此栏目？')){\r\n"
                "\t\tself.location.href='ecmsclass.php?" + changeToken(s) + actionPair(s, "DelClass") +
                "&classid='+classid+'&enews=DelClass';\r\n\t}\r\n}\r\n</script>\r\n";
    }
    std::string out = head(s, "管理栏目", extra);
    out += "<body>\r\n<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"3\">\r\n  <tr>\r\n"
           "    <td width=\"50%\">位置：<a href=\"ListClass.php";
    out += s.ehash.empty() ? std::string() : "?" + s.ehash;
    out += "\">管理栏目</a></td>\r\n    <td><div align=\"right\"><input type=\"button\" name=\"Submit\" value=\"增加栏目\" "
           "onclick=\"self.location.href='AddClass.php?enews=AddClass";
    out += showToken(s);
    out += "';\"></div></td>\r\n  </tr>\r\n</table>\r\n";
    if (s.version == Version::V80) {
        // Each button asks for the token of its own action, so ReIndex and ReListHtml_all get
        // separate pairs; the name given to actionPair() has to match enews in the same address.
        out += "<input type=\"button\" name=\"Submit\" value=\"刷新首页\" onclick=\"self.location.href='ecmschtml.php?enews=ReIndex" +
               changeToken(s) + actionPair(s, "ReIndex") +
               "'\"> <input type=\"button\" name=\"Submit2\" value=\"刷新所有栏目页\" onclick=\"window.open('ecmschtml.php?enews=ReListHtml_all&from=ListClass.php" +
               changeToken(s) + actionPair(s, "ReListHtml_all") + "','','');\">\r\n";
    }
    // This has to stay the first table with the tableborder class: the one above has no class, and
    // the legend below uses the same class. The style reaches only the opening tag and its class
    // attribute.
    out += "<form name=\"editorder\" method=\"post\" action=\"ecmsclass.php\">\r\n<" +
           name(s, "table") + " width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"3\"" +
           attr(s, "class", "tableborder") +
           ">\r\n  <tr class=\"header\">\r\n"
           "    <td width=\"5%\" height=\"25\"><div align=\"center\">顺序</div></td>\r\n"
           "    <td width=\"5%\"><div align=\"center\"><input type=checkbox name=chkall value=on></div></td>\r\n"
           "    <td width=\"6%\"><div align=\"center\">ID</div></td>\r\n"
           "    <td width=\"38%\"><div align=\"center\">栏目名</div></td>\r\n"
           "    <td width=\"6%\"><div align=\"center\">访问</div></td>\r\n"
           "    <td width=\"14%\"><div align=\"center\">栏目目录</div></td>\r\n"
           "    <td><div align=\"center\">操作</div></td>\r\n  </tr>\r\n";
    for (std::size_t i = 0; i < treeOrder.size(); ++i) {
        const Column& c = treeOrder[i];
        const std::string id = num(c.id);
        std::string indent;
        // Four non-breaking spaces per level, so depth 2 gives eight and a root column none. They
        // stand before the icon, inside the name cell.
        for (int d = 0; d < depths[i]; ++d) indent += "&nbsp;&nbsp;&nbsp;&nbsp;";
        out += "  <tr bgcolor=\"#FFFFFF\" onmouseout=\"this.style.backgroundColor='#ffffff'\" "
               "onmouseover=\"this.style.backgroundColor='#C3EFFF'\">\r\n"
               "    <td><input type=text name=myorder[] value=0 size=2><input type=hidden name=classid[] value=" +
               id + "></td>\r\n    <td><div align=\"center\"><input type=checkbox name=reclassid[] value=" + id +
               "></div></td>\r\n    <td align=center>" + id + "</td>\r\n    <td>" + indent +
               (c.terminal ? "<img src=\"../data/images/txt.gif\" border=0>" : "<img src=\"../data/images/dir.gif\" border=0>") +
               "<a href=\"" + std::string(frontBase) + c.path + "/\" target=\"_blank\">" + c.name +
               "</a></td>\r\n    <td align=center>0</td>\r\n    <td>" + c.path +
               "</td>\r\n    <td><a href=\"AddClass.php?enews=EditClass&classid=" + id + showToken(s) +
               "\">修改</a> <a href=\"ecmsclass.php?enews=DelClass&classid=" + id + changeToken(s) +
               actionPair(s, "DelClass") +
               "\" onclick=\"return confirm('确认要删除此栏目？');\">删除</a></td>\r\n  </tr>\r\n";
    }
    out += "</table>\r\n</form>\r\n<br>\r\n<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"3\" class=\"tableborder\">\r\n"
           "  <tr><td height=\"25\">说明：<img src=\"../data/images/dir.gif\">为大栏目，<img src=\"../data/images/txt.gif\">为终极栏目。</td></tr>\r\n"
           "</table>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string classEditPage(const Style& s, const Column* column, const std::vector<Column>& treeOrder) {
    const bool edit = column != nullptr;
    // Taken once with the null case settled, so an add form gets empty old paths and empty
    // directory fields from the same code that fills an edit form.
    const std::string path = edit ? column->path : std::string();
    std::string out = head(s, edit ? "修改栏目" : "增加栏目");
    out += "<body>\r\n<form name=\"form1\" method=\"post\" action=\"ecmsclass.php\">\r\n"
           "<input type=hidden name=enews value=";
    out += edit ? "EditClass" : "AddClass";
    out += ">\r\n<input type=hidden name=classid value=" + (edit ? num(column->id) : std::string("0")) + ">\r\n";
    out += "<input type=hidden name=oldclasspath value=\"" + escape(path) + "\">\r\n";
    out += "<input type=hidden name=oldcpath value=\"" + escape(path) + "\">\r\n";
    out += "<input type=hidden name=oldbclassid value=" + (edit ? num(column->parent) : std::string()) + ">\r\n";
    out += "<input type=hidden name=filepass value=1389547715>\r\n";
    // The action named here must equal the enews value written above, because the token is asked
    // for by action name.
    out += hashInputs(s) + actionInput(s, edit ? "EditClass" : "AddClass") + "\r\n";
    out += "<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"3\" cellspacing=\"1\" class=\"tableborder\">\r\n"
           "  <tr class=\"header\"><td height=\"25\" colspan=\"2\">";
    out += edit ? "修改栏目" : "增加栏目";
    out += "</td></tr>\r\n  <tr bgcolor=\"#FFFFFF\"><td width=\"23%\">栏目名称</td><td><input name=\"classname\" type=\"text\" "
           "id=\"classname\" value=\"";
    out += edit ? escape(column->name) : std::string();
    out += "\" size=\"38\"></td></tr>\r\n  <tr bgcolor=\"#FFFFFF\"><td>所属父栏目</td><td><select name=\"bclassid\" "
           "id=\"bclassid\"><option value=\"0\">根栏目</option>";
    for (const Column& c : treeOrder) {
        // Terminal columns are not offered as parents; nestedRows() gives them no children, so a
        // column placed below one would drop out of the nested menu.
        if (c.terminal) continue;
        // For a column at the root no option matches its parent 0, and the browser falls back to
        // the first option, which is the root. The add form relies on the same fallback.
        out += "<option value=\"" + num(c.id) + "\"" + (edit && c.id == column->parent ? " selected" : "") + ">" +
               c.name + "</option>";
    }
    out += "</select></td></tr>\r\n  <tr bgcolor=\"#FFFFFF\"><td>栏目目录</td><td>";
    // The path is split over two fields: "a/b" puts "a/" in pripath and "b" in classpath. These
    // and newspath are the only inputs of this form that follow the style's spelling.
    out += textInput(s, "pripath", parentPathOf(path), "30");
    out += " / ";
    out += textInput(s, "classpath", lastSegment(path), "16");
    out += "</td></tr>\r\n  <tr bgcolor=\"#FFFFFF\"><td>终极栏目</td><td><input type=\"checkbox\" name=\"islast\" value=\"1\"";
    // The && is evaluated before the ?:, and its left side keeps a null column from being read.
    out += edit && column->terminal ? " checked" : "";
    out += ">是</td></tr>\r\n  <tr bgcolor=\"#FFFFFF\"><td>信息存放目录</td><td>";
    // The default applies to the add form only. An edited column with an empty newspath keeps it
    // empty, which is the value of the select's last option.
    out += textInput(s, "newspath", edit ? column->newspath : std::string("Y-m-d"), "38");
    out += "<select name=\"select2\" onchange=\"document.form1.newspath.value=this.value\">"
           "<option value=\"Y-m-d\">2000-01-01</option><option value=\"Y/m-d\">2000/01-01</option>"
           "<option value=\"Y/m/d\">2000/01/01</option><option value=\"Ymd\">20000101</option>"
           "<option value=\"\">不设置目录</option></select></td></tr>\r\n"
           "  <tr bgcolor=\"#FFFFFF\"><td>&nbsp;</td><td><input type=\"submit\" name=\"Submit\" value=\"提交\"> "
           "<input type=\"reset\" name=\"Submit2\" value=\"重置\"></td></tr>\r\n</table>\r\n</form>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string articleListPage(const Style& s, const std::vector<Article>& articles, int classid) {
    std::string out = head(s, "管理信息");
    out += "<body>\r\n<table width=\"100%\" border=\"0\" cellpadding=\"3\" cellspacing=\"1\" class=\"tableborder\">\r\n"
           "  <tr class=\"header\"><td width=\"8%\">ID</td><td>标题</td><td width=\"12%\">栏目</td><td width=\"14%\">操作</td></tr>\r\n";
    for (const Article& a : articles) {
        // A `classid` of 0 or less switches the filter off and lists the articles of all columns;
        // deleted ones are left out in either case.
        if (a.deleted || (classid > 0 && a.classid != classid)) continue;
        out += "  <tr bgcolor=\"#FFFFFF\"><td>" + num(a.id) + "</td><td>" + escape(a.title) + "</td><td>" +
               num(a.classid) + "</td><td><a href=\"ecmsinfo.php?enews=DelNews&classid=" + num(a.classid) +
               "&bclassid=0&id=" + num(a.id) + changeToken(s) + actionPair(s, "DelNews") + "\">删除</a></td></tr>\r\n";
    }
    out += "</table>\r\n</body>\r\n</html>\r\n";
    return out;
}

// Two action tokens can appear: the one for AddInfoToReHtml in the button's address comes first,
// and the one for AddNews is a hidden input of the posted form. A client has to take the second
// for adding an article, so the first token found in the page is the wrong one.
std::string articleFormPage(const Style& s, const Column& column) {
    const std::string cid = num(column.id);
    std::string out = head(s, "增加信息");
    out += "<body>\r\n<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"3\" class=\"tableborder\">\r\n"
           "<form name=\"searchinfo\" method=\"GET\" action=\"ListNews.php\">\r\n<tr><td><select name=\"dore\">"
           "<option value=\"1\">刷新当前栏目</option><option value=\"2\">刷新首页</option></select> "
           "<input type=\"button\" name=\"Submit12\" value=\"提交\" onClick=\"self.location.href='ecmsinfo.php?" +
           changeToken(s) + actionPair(s, "AddInfoToReHtml") + "&enews=AddInfoToReHtml&classid=" + cid +
           "&dore='+document.searchinfo.dore.value;\"></td></tr>\r\n</form>\r\n</table>\r\n"
           "<form name=\"add\" method=\"post\" enctype=\"multipart/form-data\" action=\"ecmsinfo.php\">\r\n" +
           hashInputs(s) + actionInput(s, "AddNews") +
           "\r\n<input type=hidden name=enews value=AddNews>\r\n<input type=hidden name=classid value=" + cid +
           ">\r\n<input type=hidden name=bclassid value=" + num(column.parent) +
           ">\r\n<input type=hidden name=filepass value=1374900116>\r\n"
           "<table width=\"100%\" border=\"0\" cellspacing=\"1\" cellpadding=\"3\" class=\"tableborder\">\r\n"
           "<tr class=\"header\"><td colspan=\"2\">增加信息 [" + column.name + "]</td></tr>\r\n";
    for (const char* field : {"title", "ftitle", "newstime", "titlepic", "smalltext", "writer", "befrom", "keyboard",
                              "infotags", "newspath", "filename"})
        out += "<tr bgcolor=\"#FFFFFF\"><td>" + std::string(field) + "</td><td>" + textInput(s, field, "", "60") +
               "</td></tr>\r\n";
    out += "<tr bgcolor=\"#FFFFFF\"><td>newstext</td><td><textarea name=\"newstext\" rows=\"20\" cols=\"80\"></textarea>"
           "</td></tr>\r\n<tr bgcolor=\"#FFFFFF\"><td>&nbsp;</td><td><input type=\"submit\" name=\"addnews\" value=\"提 交\">"
           "</td></tr>\r\n</table>\r\n</form>\r\n</body>\r\n</html>\r\n";
    return out;
}

// Takes no style and ends lines with a bare \n, unlike the pages built on head(). The path comes
// from the request, so it is escaped before it is shown.
std::string notFoundPage(std::string_view path) {
    return "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found</title>\n"
           "</head><body>\n<h1>Not Found</h1>\n<p>The requested URL " +
           escape(path) + " was not found on this server.</p>\n</body></html>\n";
}

std::string frontIndexPage(const Style& s, const std::vector<Column>& treeOrder, std::string_view frontBase) {
    Style plain = s;
    std::string out = head(plain, "首页");
    out += "<body>\r\n<ul>\r\n";
    // Prints one flat list, folders included; the hierarchy shows only in the order of the items.
    for (const Column& c : treeOrder) {
        out += "<li><a href=\"" + std::string(frontBase) + c.path + "/\">" + c.name + "</a></li>\r\n";
    }
    out += "</ul>\r\n</body>\r\n</html>\r\n";
    return out;
}

std::string frontListPage(const Style& s, const Column* column, const std::vector<Article>& articles) {
    // The conditional yields a std::string temporary that lives until the call returns, so the
    // view head() receives stays valid. Storing it in a string_view first would leave that view
    // dangling.
    std::string out = head(s, column ? column->name : std::string("栏目"));
    out += "<body>\r\n<h1>" + (column ? column->name : std::string("此栏目不存在")) + "</h1>\r\n<ul>\r\n";
    // A null column still gives a complete page, with a heading saying that the column does not
    // exist and an empty list.
    if (column) {
        for (const Article& a : articles) {
            if (!a.deleted && a.classid == column->id) out += "<li>" + escape(a.title) + "</li>\r\n";
        }
    }
    out += "</ul>\r\n</body>\r\n</html>\r\n";
    return out;
}

} // namespace vesk::fake::pages
