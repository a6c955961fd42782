#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <iostream>

namespace {

const QString designRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/design");

// The floors as the design's notes state them, lowest first; folders that
// share a floor are separated by commas.
QList<QStringList> floors() {
    QFile notes(designRoot + QStringLiteral("/DESIGN.md"));
    if (!notes.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(QStringLiteral("^Layers, lowest first: (.+)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(notes.readAll()));
    if (!match.hasMatch()) return {};
    QList<QStringList> found;
    for (const QString& floor : match.captured(1).split(QStringLiteral("→"))) {
        QStringList folders = floor.split(u',');
        for (QString& folder : folders) folder = folder.trimmed();
        found.append(folders);
    }
    return found;
}

qsizetype floorOf(const QList<QStringList>& floors, const QString& folder) {
    for (qsizetype i = 0; i < floors.size(); ++i)
        if (floors[i].contains(folder)) return i;
    return -1;
}

struct Include {
    QString file;  // relative to src/design
    QString target;
};

QList<Include> designIncludes() {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<Include> found;
    QDirIterator it(designRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(designRoot);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : include.globalMatch(text))
            found.append({root.relativeFilePath(path), match.captured(1)});
    }
    return found;
}

QString folderOf(const QString& path) {
    return path.section(u'/', 0, 0);
}

// The first cycle found in a graph, as the path that closes it; empty when
// there is none.
QStringList cycleIn(const QMap<QString, QSet<QString>>& graph) {
    enum class Mark { none, open, done };
    QMap<QString, Mark> marks;
    QStringList path;
    std::function<bool(const QString&)> visit = [&](const QString& node) {
        if (marks.value(node) == Mark::done) return false;
        if (marks.value(node) == Mark::open) {
            path.append(node);
            return true;
        }
        marks[node] = Mark::open;
        path.append(node);
        for (const QString& next : graph.value(node))
            if (visit(next)) return true;
        path.removeLast();
        marks[node] = Mark::done;
        return false;
    };
    for (const QString& node : graph.keys())
        if (visit(node)) return path;
    return {};
}

}  // namespace

TEST(DesignLayers, TheNotesNameEveryFolderOnce) {
    const QList<QStringList> layers = floors();
    ASSERT_FALSE(layers.isEmpty());
    QStringList named;
    for (const QStringList& floor : layers) named += floor;
    QStringList folders = QDir(designRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.removeAll(QStringLiteral("resources"));
    named.sort();
    folders.sort();
    EXPECT_EQ(named, folders);
}

// A floor sees only the floors beneath it: neither a higher floor nor a
// neighbour on its own.
TEST(DesignLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> layers = floors();
    ASSERT_FALSE(layers.isEmpty());
    const QList<Include> includes = designIncludes();
    ASSERT_GT(includes.size(), 100);
    QStringList upward;
    for (const Include& inc : includes) {
        const qsizetype own = floorOf(layers, folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        if (!inc.target.contains(u'/')) {
            // Only the shared ground sits on the include path without a folder.
            EXPECT_TRUE(
                QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/common/") + inc.target))
                << inc.file.toStdString() << " includes \"" << inc.target.toStdString()
                << "\" without its folder";
            continue;
        }
        const qsizetype target = floorOf(layers, folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        const bool down = target < own || folderOf(inc.target) == folderOf(inc.file);
        if (!down) upward.append(inc.file + QStringLiteral(" → ") + inc.target);
    }
    std::cout << "design includes that run back up: " << upward.size() << '\n';
    EXPECT_TRUE(upward.isEmpty()) << upward.join(u'\n').toStdString();
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first; folders that include each
// other cannot be read one without the other.
TEST(DesignLayers, NoFileOrFolderIncludesItselfThroughOthers) {
    // A source file and its header are one unit: the header's includes are
    // the unit's, and the source's own header is no edge.
    const auto unitOf = [](QString file) {
        if (file.endsWith(QLatin1String(".cpp"))) file.chop(4), file += QLatin1String(".h");
        return file;
    };
    QMap<QString, QSet<QString>> units;
    QMap<QString, QSet<QString>> folders;
    for (const Include& inc : designIncludes()) {
        if (!inc.target.contains(u'/')) continue;
        if (unitOf(inc.file) != inc.target) units[unitOf(inc.file)].insert(inc.target);
        if (folderOf(inc.file) != folderOf(inc.target))
            folders[folderOf(inc.file)].insert(folderOf(inc.target));
    }
    EXPECT_EQ(cycleIn(units), QStringList{}) << "files";
    EXPECT_EQ(cycleIn(folders), QStringList{}) << "folders";
}
