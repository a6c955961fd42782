// The typed settings read from a tampered settings file: the app group's
// shared values and connection settings, the road memory and the install
// id's trouble log. Each read keeps its promise on any file, writing a value
// back reads back the same, and no write disturbs the other settings.
#include "base/JsonSettings.h"
#include "base/TextKit.h"
#include "service/RoadMemory.h"
#include "store/AppGroup.h"
#include "store/InstallID.h"
#include "store/ProfileBox.h"
#include "store/SharedBox.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdint>
#include <cstdlib>

namespace {

using namespace quelt;

using quelt::fuzz::check;
using quelt::fuzz::writeInput;

struct Typed {
    std::optional<QString> installID;
    QSet<qint64> followed;
    std::optional<QString> runningSetup;
    bool keepOn;
    std::optional<QString> pinned;
    bool gamesOn;
    QStringList groups;
    QStringList custom;
    bool operator==(const Typed&) const = default;
};

Typed readAll() {
    return Typed{SharedBox::installID(),       SharedBox::followed(),
                 SharedBox::runningSetup(),    SharedBox::keepOn(),
                 ProfileBox::pinnedEntrance(), ProfileBox::gamesOn(),
                 ProfileBox::bypassGroups(),   ProfileBox::bypassCustom()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root(quelt::fuzz::scratchTemplate());
    static const bool rooted = (AppGroup::setRoot(root.path()), true);
    static const QString group = *AppGroup::container();
    static const QString path = QDir(group).filePath(QStringLiteral("settings.json"));
    (void)rooted;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    writeInput(path, bytes);

    const Typed before = readAll();
    if (before.installID) check(TextKit::graphemeCount(*before.installID) >= 16);
    if (before.pinned) check(!before.pinned->isEmpty());
    (void)ProfileBox::bypassDomains();

    // Each value written back as read: every setting still reads the same.
    SharedBox::setInstallID(before.installID);
    SharedBox::setFollowed(before.followed);
    SharedBox::setRunningSetup(before.runningSetup);
    SharedBox::setKeepOn(before.keepOn);
    ProfileBox::setPinnedEntrance(before.pinned);
    ProfileBox::setGamesOn(before.gamesOn);
    ProfileBox::setBypassGroups(before.groups);
    ProfileBox::setBypassCustom(before.custom);
    check(readAll() == before);

    // The road memory starts on the stored road and keeps the other one.
    writeInput(path, bytes);
    bool direct = false;
    {
        const auto settings = std::shared_ptr<QSettings>(JsonSettings::open(path));
        const QVariant stored = settings->value(QStringLiteral("vesk.road"));
        direct = stored.typeId() == QMetaType::QString && stored.toString() == u"direct";
        RoadMemory memory(settings, QStringLiteral("vesk.road"));
        check((memory.road() == Road::direct) == direct);
        memory.remember(direct ? Road::main : Road::direct);
    }
    {
        const auto settings = std::shared_ptr<QSettings>(JsonSettings::open(path));
        const RoadMemory memory(settings, QStringLiteral("vesk.road"));
        check(memory.road() == (direct ? Road::main : Road::direct));
    }
    check(readAll() == before);

    // The trouble log: the stored lines and the new one, the last 20 only.
    writeInput(path, bytes);
    const QString key = QString(InstallID::troubleKey);
    QStringList expected;
    {
        const auto settings = JsonSettings::open(path);
        expected = JsonSettings::texts(settings->value(key)) << QStringLiteral("line");
        if (expected.size() > InstallID::troubleLimit)
            expected = expected.mid(expected.size() - InstallID::troubleLimit);
        InstallID::appendTrouble(*settings, {QStringLiteral("line")});
    }
    const auto settings = JsonSettings::open(path);
    check(JsonSettings::texts(settings->value(key)) == expected);
    check(readAll() == before);
    return 0;
}
