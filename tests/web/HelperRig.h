// The web helper as the tray program starts it, in a home of the test's own:
// its data (the cinema's cookies and storage, the settings file), its
// Downloads folder and, when the test acts on its windows, a display of the
// test's own. The cinema site is the fake one, under the real host names.
#pragma once

#include "CinemaSite.h"
#include "HelperScreen.h"
#include "OutputTee.h"
#include "QmlWarnings.h"
#include "Wait.h"

#include "desktop/AppIdentity.h"
#include "remote/WebHelper.h"
#include "site/SiteCookies.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk::test {

using quelt::test::waitFor;

class HelperRig {
public:
    enum class Screen { none, own };

    explicit HelperRig(Screen screen = Screen::none) {
        if (screen == Screen::own) display = std::make_unique<HelperScreen>();
        const QByteArray root = QFile::encodeName(home.path());
        set("HOME", root);
        set("XDG_DATA_HOME", root + "/.local/share");
        set("XDG_CONFIG_HOME", root + "/.config");
        set("XDG_CACHE_HOME", root + "/.cache");
        // The helper reads its engine's flags when it starts: they send
        // the cinema hosts to this test's site.
        set("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + site.engineFlags());
        if (display) {
            set("QT_QPA_PLATFORM", "xcb");
            set("DISPLAY", display->name());
        }
        QDir().mkpath(downloads());
    }
    ~HelperRig() {
        helpers.clear();
        // The helpers have ended: everything they wrote is in.
        const QStringList warnings = quelt::test::QmlWarnings::inOutput(output.text());
        EXPECT_TRUE(warnings.isEmpty()) << "the helper's QML or JavaScript warnings:\n"
                                        << warnings.join(u'\n').toStdString();
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

    // A helper as a (new) tray program would start it, telling the site's
    // cookies to `told`.
    WebHelper& startProgram(SiteCookies& told) {
        helpers.push_back(std::make_unique<WebHelper>(QStringLiteral(VESK_WEB_HELPER), &told));
        return *helpers.back();
    }
    // The tray program ends (its helper with it).
    void endProgram() { helpers.clear(); }

    // The helper's data folder, as the program names it.
    QString dataFolder() const {
        return home.filePath(u".local/share/%1/%1"_qs.arg(QLatin1StringView(bundleIdentifier)));
    }
    QString downloads() const { return home.filePath(u"Downloads"_qs); }

    // What the helpers write to their error output, which they have from
    // this process; it outlives them.
    quelt::test::OutputTee output;
    QTemporaryDir home;
    CinemaSite site;
    std::unique_ptr<HelperScreen> display;
    std::vector<std::unique_ptr<WebHelper>> helpers;

private:
    void set(const char* name, const QByteArray& value) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value);
    }
    QHash<QByteArray, QByteArray> saved_;
};

}  // namespace vesk::test
