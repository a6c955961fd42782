// What the layer tests of the kit, the design system, the application and
// the tunnel service share: the floors a folder's notes state ("Layers,
// lowest first: a → b, c → d"), the quoted includes of every source below a
// folder (and those that reach into another folder's files), and the search
// for a round way through includes.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <functional>

namespace quelt::test::IncludeLayers {

// The floors, lowest first; folders that share a floor stand side by side.
// Empty when the notes have no such line.
inline QList<QStringList> floors(const QString& notesPath) {
    QFile notes(notesPath);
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

inline qsizetype floorOf(const QList<QStringList>& floors, const QString& folder) {
    for (qsizetype i = 0; i < floors.size(); ++i)
        if (floors[i].contains(folder)) return i;
    return -1;
}

inline QStringList foldersNamed(const QList<QStringList>& floors) {
    QStringList named;
    for (const QStringList& floor : floors) named += floor;
    named.sort();
    return named;
}

// The folders below `root`, but those that hold no code.
inline QStringList foldersUnder(const QString& root, const QStringList& withoutCode = {}) {
    QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : withoutCode) folders.removeAll(folder);
    folders.sort();
    return folders;
}

// The units of a folder that keeps its files side by side, without
// subfolders: each file's name without its ending, once.
inline QStringList unitsIn(const QString& root) {
    QStringList units;
    const QFileInfoList files =
        QDir(root).entryInfoList({QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
    for (const QFileInfo& file : files)
        if (!units.contains(file.completeBaseName())) units.append(file.completeBaseName());
    units.sort();
    return units;
}

// The unit a file of such a folder belongs to.
inline QString unitNameOf(const QString& file) {
    return QFileInfo(file).completeBaseName();
}

// An include of a file below the root, both named relative to it.
struct Include {
    QString file;
    QString target;
};

enum class Targets {
    // As the include writes them.
    asWritten,
    // Files below the root only, an include beside its file resolved to its
    // folder; includes of anything else are left out.
    ownFiles,
};

inline QList<Include> includesUnder(const QString& rootPath, Targets targets) {
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<Include> found;
    QDirIterator it(rootPath, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    const QDir root(rootPath);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString own = root.relativeFilePath(path);
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : include.globalMatch(text)) {
            const QString named = match.captured(1);
            if (targets == Targets::asWritten) {
                found.append({own, named});
                continue;
            }
            const QString beside = QDir::cleanPath(QFileInfo(own).path() + u'/' + named);
            if (QFile::exists(rootPath + u'/' + beside))
                found.append({own, beside});
            else if (QFile::exists(rootPath + u'/' + named))
                found.append({own, named});
        }
    }
    return found;
}

// The includes of files below `fromRoot` that name a file below `otherRoot`,
// as the compiler would find it there: through `otherRoot` on the include
// path, or by a way relative to the including file. Both named relative to
// their roots.
inline QList<Include> includesInto(const QString& fromRoot, const QString& otherRoot) {
    QList<Include> found;
    const QDir other(otherRoot);
    for (const Include& inc : includesUnder(fromRoot, Targets::asWritten)) {
        const QString beside =
            QDir::cleanPath(fromRoot + u'/' + QFileInfo(inc.file).path() + u'/' + inc.target);
        if (QFile::exists(otherRoot + u'/' + inc.target))
            found.append({inc.file, inc.target});
        else if (QFile::exists(beside) && !other.relativeFilePath(beside).startsWith(u".."))
            found.append({inc.file, other.relativeFilePath(beside)});
    }
    return found;
}

// The folder a path lies in; empty for a file at the root.
inline QString folderOf(const QString& path) {
    return path.contains(u'/') ? path.section(u'/', 0, 0) : QString();
}

// A source file and its header are one unit: the header's includes are the
// unit's, and the source's own header is no edge.
inline QString unitOf(QString file) {
    if (file.endsWith(QLatin1String(".cpp"))) file.chop(4), file += QLatin1String(".h");
    return file;
}

enum class Edges {
    // Only the includes that name a folder: the others reach the shared
    // ground or generated files, not the folders' own.
    namingAFolder,
    // Every include handed in, for a folder without subfolders whose
    // includes were already narrowed to its own files.
    all,
};

// The units' include graph and the folders' one (a folder's includes of
// itself left out).
inline QMap<QString, QSet<QString>> unitGraph(const QList<Include>& includes,
                                              Edges edges = Edges::namingAFolder) {
    QMap<QString, QSet<QString>> units;
    for (const Include& inc : includes)
        if ((edges == Edges::all || inc.target.contains(u'/')) && unitOf(inc.file) != inc.target)
            units[unitOf(inc.file)].insert(inc.target);
    return units;
}

inline QMap<QString, QSet<QString>> folderGraph(const QList<Include>& includes) {
    QMap<QString, QSet<QString>> folders;
    for (const Include& inc : includes) {
        const QString from = folderOf(inc.file);
        const QString to = folderOf(inc.target);
        if (!from.isEmpty() && !to.isEmpty() && from != to) folders[from].insert(to);
    }
    return folders;
}

// The first round way found in a graph, as the path that closes it; empty
// when there is none.
inline QStringList cycleIn(const QMap<QString, QSet<QString>>& graph) {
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

}  // namespace quelt::test::IncludeLayers
