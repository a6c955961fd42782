// The cinema window against a fake cinema site over HTTPS, in this process:
// the site and the engine's profile, set up once per process, the window
// made as its owner makes it, and the alerts it shows.
#pragma once

#include "CinemaSite.h"
#include "PageEvents.h"

#include "cinema/CinemaProfile.h"
#include "cinema/MainWindowController.h"
#include "site/Site.h"

#include "FakeWorkspace.h"
#include "ShownAlerts.h"
#include "Wait.h"

#include "base/JsonSettings.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vesk::test::cinema {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using quelt::test::waitFor;

struct Shared {
    QTemporaryDir dir;
    std::unique_ptr<test::CinemaSite> site;
    std::unique_ptr<CinemaProfile> profile;
    int flakyCalls = 0;
};

// The one site and profile of the process (CinemaEnvironment.cpp).
Shared& shared();

inline QUrl page(const QString& path) {
    return Site::home().resolved(QUrl(path));
}

using quelt::test::alerts;

inline QString alertTitle(QDialog* dialog) {
    return dialog->findChild<QLabel*>(u"title"_s)->text();
}

// The alert's buttons, in order.
inline QStringList alertButtons(QDialog* dialog) {
    QStringList texts;
    for (int i = 0;; ++i) {
        auto* button = dialog->findChild<QPushButton*>(u"button%1"_s.arg(i));
        if (!button) return texts;
        texts.append(button->text());
    }
}

inline void closeAlerts() {
    for (QDialog* dialog : alerts()) dialog->close();
}

class CinemaWindow : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = quelt::JsonSettings::open(dir.filePath(u"defaults.json"_s));
    }
    void TearDown() override { closeAlerts(); }

    std::unique_ptr<MainWindowController> make(const QUrl& start,
                                               std::chrono::milliseconds watchdog = 20s) {
        MainWindowController::Options options;
        options.profile = shared().profile.get();
        options.workspace = &workspace;
        options.defaults = defaults.get();
        options.watchdog = watchdog;
        options.downloadsFolder = dir.filePath(u"Downloads"_s);
        QDir().mkpath(options.downloadsFolder);
        auto controller = std::make_unique<MainWindowController>(start, options);
        // The owner's settings take what the user chose.
        events.watch(*controller);
        controller->show();
        return controller;
    }

    // The script's result as text.
    QString eval(MainWindowController& c, const QString& script) {
        QVariant out;
        bool done = false;
        c.runJavaScript(script, [&](const QVariant& v) {
            out = v;
            done = true;
        });
        waitFor([&] { return done; }, 30000);
        return out.toString();
    }

    // A click as the window system delivers it, so the page sees a user's
    // gesture.
    void click(MainWindowController& c, QPoint at) {
        QTest::mouseClick(c.window(), Qt::LeftButton, {}, at);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
    platform::FakeWorkspace workspace;
    vesk::test::PageEvents events;
};

}  // namespace vesk::test::cinema
