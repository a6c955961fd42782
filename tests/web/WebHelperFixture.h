// The windows with web content as the tray program shows them: through the
// web helper program, started on demand, over its channel. The helper is
// the real vesk-web; the site is the fake cinema site.
#pragma once

#include "../app/BoosterFixture.h"
#include "CinemaSite.h"
#include "OutputTee.h"
#include "QmlWarnings.h"
#include "Wait.h"

#include "remote/CinemaHost.h"
#include "remote/RemoteCinema.h"
#include "remote/WebHelper.h"
#include "site/Site.h"

#include <QByteArray>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vesk::test::webhelper {

using namespace Qt::StringLiterals;
using quelt::test::waitFor;

// The engine's flags as the test program got them, before any test added
// its own site.
inline const QByteArray startFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");

class WebHelperWeb : public BoosterFixture {
protected:
    void SetUp() override {
        BoosterFixture::SetUp();
        site = std::make_unique<CinemaSite>();
        site->pages["/"] = [](const QByteArray&, const QByteArray&) {
            return CinemaSite::Reply{
                "<!doctype html><title>Лента</title><p>feed</p>"
                "<a class=\"side-conn\" href=\"#\" style=\"position:absolute;left:100px;"
                "top:60px;width:40px;height:20px;display:block\">C</a>"};
        };
        // The helper reads its flags when it starts: they send the cinema
        // hosts to this test's site.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", startFlags + ' ' + site->engineFlags());
        helper = std::make_unique<WebHelper>(QStringLiteral(VESK_WEB_HELPER));
    }
    void TearDown() override {
        helper.reset();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", startFlags);
        // The helper has ended: everything it wrote is in.
        const QStringList warnings = quelt::test::QmlWarnings::inOutput(helperOutput.text());
        EXPECT_TRUE(warnings.isEmpty()) << "the helper's QML or JavaScript warnings:\n"
                                        << warnings.join(u'\n').toStdString();
    }

    // What the helper writes to its error output, which it has from this
    // process.
    quelt::test::OutputTee helperOutput;

    // A cinema window shown through the helper, and its page loaded.
    std::unique_ptr<RemoteCinema> openCinema() {
        auto cinema = std::make_unique<RemoteCinema>(*helper, Site::home());
        cinema->show();
        return cinema;
    }
    static QVariant evaluate(CinemaHost& cinema, const QString& script) {
        std::optional<QVariant> result;
        cinema.runJavaScript(script, [&](const QVariant& value) { result = value; });
        waitFor([&] { return result.has_value(); });
        return result.value_or(QVariant(u"no answer"_s));
    }

    std::unique_ptr<CinemaSite> site;
    std::unique_ptr<WebHelper> helper;
};

}  // namespace vesk::test::webhelper
