#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace {

const QString kitRoot = QStringLiteral(QUELT_SOURCE_ROOT "/src/kit");

// The layer order as the kit's README states it, lowest first.
QStringList layerOrder() {
    QFile readme(kitRoot + QStringLiteral("/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression line(QStringLiteral("^Layers, lowest first: (.+)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(readme.readAll()));
    if (!match.hasMatch()) return {};
    QStringList layers = match.captured(1).split(QStringLiteral("→"));
    for (QString& layer : layers) layer = layer.trimmed();
    return layers;
}

struct Include {
    QString file;  // relative to src/kit
    QString target;
};

QList<Include> kitIncludes() {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<Include> found;
    QDirIterator it(kitRoot, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(kitRoot);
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

}  // namespace

TEST(KitLayers, TheReadmeNamesEveryFolderOnce) {
    const QStringList layers = layerOrder();
    ASSERT_FALSE(layers.isEmpty());
    QStringList folders = QDir(kitRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.removeAll(QStringLiteral("resources"));
    QStringList sorted = layers;
    sorted.sort();
    folders.sort();
    EXPECT_EQ(sorted, folders);
}

TEST(KitLayers, EveryIncludeLooksDownTheOrder) {
    const QStringList layers = layerOrder();
    ASSERT_FALSE(layers.isEmpty());
    const QList<Include> includes = kitIncludes();
    ASSERT_GT(includes.size(), 100);
    for (const Include& inc : includes) {
        const qsizetype own = layers.indexOf(folderOf(inc.file));
        ASSERT_GE(own, 0) << inc.file.toStdString() << " lies outside every layer";
        if (!inc.target.contains(u'/')) {
            // Only the shared ground and the generated settings sit on the
            // include path without a folder.
            const bool common =
                QFile::exists(QStringLiteral(QUELT_SOURCE_ROOT "/src/common/") + inc.target);
            EXPECT_TRUE(common || inc.target == u"BuildSettings.h")
                << inc.file.toStdString() << " includes \"" << inc.target.toStdString()
                << "\" without its folder";
            continue;
        }
        const qsizetype target = layers.indexOf(folderOf(inc.target));
        EXPECT_GE(target, 0) << inc.file.toStdString() << ": " << inc.target.toStdString();
        EXPECT_LE(target, own) << inc.file.toStdString() << " looks up at "
                               << inc.target.toStdString();
    }
}

// A file that includes itself by a round way makes the order of its types
// depend on which header a reader opens first.
TEST(KitLayers, NoFileIncludesItselfThroughOthers) {
    QMap<QString, QStringList> graph;
    for (const Include& inc : kitIncludes())
        if (inc.target.contains(u'/')) graph[inc.file].append(inc.target);
    // A source file and its header are one unit: the header's includes are
    // the unit's, and the source's own header is no edge.
    const auto unitOf = [](QString file) {
        if (file.endsWith(QLatin1String(".cpp"))) file.chop(4), file += QLatin1String(".h");
        return file;
    };
    QMap<QString, QSet<QString>> units;
    for (auto it = graph.cbegin(); it != graph.cend(); ++it)
        for (const QString& target : it.value())
            if (unitOf(it.key()) != target) units[unitOf(it.key())].insert(target);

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
        for (const QString& next : units.value(node))
            if (visit(next)) return true;
        path.removeLast();
        marks[node] = Mark::done;
        return false;
    };
    for (const QString& node : units.keys())
        ASSERT_FALSE(visit(node)) << path.join(QStringLiteral(" → ")).toStdString();
}
