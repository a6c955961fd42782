// Someone who owns a folder above the service's state folder swaps what
// stands at the state folder's path, once the service has it open, for a
// link to a folder of root's that holds files of the same names: what the
// service writes and removes afterwards must stay in the folder it opened.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace vesk::tunnel::hostile {

using namespace Qt::StringLiterals;

// The names the service keeps in its folder.
inline const QStringList stateNames{u"tunnel.json"_s, u"start.json"_s, u"core-resolv.conf"_s};

inline QByteArray systemBytes(const QString& name) {
    return "root's own " + QFile::encodeName(name) + '\n';
}

// A root's folder `root`/above/state for the service, and a folder of
// root's, `root`/system/state, with a file of every state name.
class Scene {
public:
    explicit Scene(const QString& root) : root_(root) {
        QDir().mkpath(root_ + u"/above"_s);
        QDir().mkpath(system());
        ::chmod(QFile::encodeName(system()).constData(), 0700);
        for (const QString& name : stateNames) {
            QFile file(system() + u'/' + name);
            if (file.open(QIODevice::WriteOnly)) file.write(systemBytes(name));
        }
    }

    QString root() const { return root_; }
    QString folder() const { return root_ + u"/above/state"_s; }
    QString system() const { return root_ + u"/system/state"_s; }

    // The folder of root's holds what it held, and nothing more.
    void expectSystemUntouched() const {
        EXPECT_EQ(QDir(system()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{u"core-resolv.conf"_s, u"start.json"_s, u"tunnel.json"_s}));
        for (const QString& name : stateNames) {
            QFile file(system() + u'/' + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(file.readAll(), systemBytes(name)) << name.toStdString();
        }
    }

private:
    QString root_;
};

struct Swap {
    const char* what;
    // Swaps, and says where the folder the service opened is now (empty
    // when it is gone).
    std::function<QString(const Scene&)> swap;
};

inline bool linkAt(const QString& target, const QString& link) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

inline const Swap swaps[] = {
    {"the folder moved aside, a link to root's folder in its place",
     [](const Scene& scene) {
         const QString moved = scene.root() + u"/above/moved"_s;
         if (!QDir().rename(scene.folder(), moved) || !linkAt(scene.system(), scene.folder()))
             return QString();
         return moved;
     }},
    {"the folder removed, a link to root's folder in its place",
     [](const Scene& scene) {
         QDir(scene.folder()).removeRecursively();
         linkAt(scene.system(), scene.folder());
         return QString();
     }},
    {"the folder above moved aside, a link to the folder above root's in its place",
     [](const Scene& scene) {
         const QString moved = scene.root() + u"/moved"_s;
         if (!QDir().rename(scene.root() + u"/above"_s, moved) ||
             !linkAt(scene.root() + u"/system"_s, scene.root() + u"/above"_s))
             return QString();
         return moved + u"/state"_s;
     }},
};

}  // namespace vesk::tunnel::hostile
