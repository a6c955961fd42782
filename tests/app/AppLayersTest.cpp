#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

const QString appRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/app");

// The floors as the application's README states them, lowest first; the
// folders of one floor stand side by side.
QList<QStringList> floorOrder() {
    QFile readme(appRoot + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(QStringLiteral("^Layers, lowest first: (.+)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(readme.readAll()));
    if (!match.hasMatch()) return {};
    QList<QStringList> floors;
    for (const QString& floor : match.captured(1).split(QStringLiteral("→"))) {
        QStringList folders = floor.split(u',');
        for (QString& folder : folders) folder = folder.trimmed();
        floors.append(folders);
    }
    return floors;
}

qsizetype floorOf(const QList<QStringList>& floors, const QString& folder) {
    for (qsizetype i = 0; i < floors.size(); ++i)
        if (floors[i].contains(folder)) return i;
    return -1;
}

// An include of an application file, both named relative to src/app.
struct Include {
    QString file;
    QString target;
};

// Includes of files outside the application (the kit, the design system,
// the platform layer, Qt) are left out: the floors are the application's.
QList<Include> appIncludes() {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<Include> found;
    QDirIterator it(appRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(appRoot);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString own = root.relativeFilePath(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : include.globalMatch(text)) {
            const QString named = match.captured(1);
            const QString beside = QDir::cleanPath(QFileInfo(own).path() + u'/' + named);
            if (QFile::exists(appRoot + u'/' + beside))
                found.append({own, beside});
            else if (QFile::exists(appRoot + u'/' + named))
                found.append({own, named});
        }
    }
    return found;
}

QString folderOf(const QString& path) {
    return path.contains(u'/') ? path.section(u'/', 0, 0) : QString();
}

// Depth-first search for a round way through `graph`; the way found, or none.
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

TEST(AppLayers, TheReadmeNamesEveryFolderOnce) {
    const QList<QStringList> floors = floorOrder();
    ASSERT_FALSE(floors.isEmpty());
    QStringList named;
    for (const QStringList& floor : floors) named += floor;
    QStringList folders = QDir(appRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    named.sort();
    folders.sort();
    EXPECT_EQ(named, folders);
}

TEST(AppLayers, EveryIncludeLooksDownTheFloors) {
    const QList<QStringList> floors = floorOrder();
    ASSERT_FALSE(floors.isEmpty());
    const QList<Include> includes = appIncludes();
    ASSERT_GT(includes.size(), 100);
    for (const Include& inc : includes) {
        // The program's main() stands above every floor.
        if (folderOf(inc.file).isEmpty()) continue;
        const qsizetype own = floorOf(floors, folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every floor";
        const qsizetype target = floorOf(floors, folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        EXPECT_LE(target, own) << inc.file.toStdString() << " looks up at "
                               << inc.target.toStdString();
    }
}

// Two rooms of one floor may lean on each other only one way round.
TEST(AppLayers, NoFolderIncludesItselfThroughOthers) {
    QMap<QString, QSet<QString>> folders;
    for (const Include& inc : appIncludes()) {
        const QString from = folderOf(inc.file);
        const QString to = folderOf(inc.target);
        if (!from.isEmpty() && from != to) folders[from].insert(to);
    }
    const QStringList cycle = cycleIn(folders);
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(AppLayers, NoFileIncludesItselfThroughOthers) {
    // A source file and its header are one unit: the header's includes are
    // the unit's, and the source's own header is no edge.
    const auto unitOf = [](QString file) {
        if (file.endsWith(QLatin1String(".cpp"))) file.chop(4), file += QLatin1String(".h");
        return file;
    };
    QMap<QString, QSet<QString>> units;
    for (const Include& inc : appIncludes())
        if (unitOf(inc.file) != inc.target) units[unitOf(inc.file)].insert(inc.target);
    const QStringList cycle = cycleIn(units);
    EXPECT_TRUE(cycle.isEmpty()) << cycle.join(QStringLiteral(" → ")).toStdString();
}
