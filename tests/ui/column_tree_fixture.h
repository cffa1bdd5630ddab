#pragma once

// A small column tree with both kinds of columns and ticks given by id, for the column
// tree's model and panel tests.

#include <QList>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "config/column_tree.h"
#include "ui/shared/qt_text.h"

namespace vesk::ui::test {

inline std::string gbk(const char* utf8) { return toGbk(QString::fromUtf8(utf8)); }

// 0 新闻中心[1] (folder) holding 1 国内新闻[2] and 2 国际新闻[3]; 3 体育[4]; 4 科技[7]
// (folder) holding 5 手机[5]; 6 专题[8] (an empty folder).
inline ColumnTree sampleTree(const QList<int>& tickedIds = {}) {
    struct Row {
        const char* name;
        int id, parent;
        bool terminal;
    };
    const Row rows[] = {
        {"新闻中心", 1, -1, false}, {"国内新闻", 2, 0, true}, {"国际新闻", 3, 0, true}, {"体育", 4, -1, true},
        {"科技", 7, -1, false},     {"手机", 5, 4, true},     {"专题", 8, -1, false},
    };
    ColumnTree tree;
    for (const Row& r : rows) {
        ColumnNode node;
        node.text = gbk(r.name) + "[" + std::to_string(r.id) + "]";
        node.id = r.id;
        node.parent = r.parent;
        node.terminal = r.terminal;
        node.tick = !r.terminal                ? ColumnNode::kNotTickable
                    : tickedIds.contains(r.id) ? ColumnNode::kTicked
                                               : ColumnNode::kUnticked;
        tree.push_back(node);
    }
    return tree;
}

// "text=tick" per node in tree order: what a test compares a whole tree by.
inline QStringList ticksOf(const ColumnTree& tree) {
    QStringList out;
    for (const ColumnNode& node : tree) out << fromGbk(node.text) + QLatin1Char('=') + QString::number(node.tick);
    return out;
}

} // namespace vesk::ui::test
