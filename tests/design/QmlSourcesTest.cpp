#include "TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// The module's QML files as the program loads them.
QMap<QString, QString> componentSources() {
    QMap<QString, QString> sources;
    const QDir folder(QStringLiteral(":/qt/qml/QueltDesign"));
    for (const QString& name : folder.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly)) sources.insert(name, QString::fromUtf8(file.readAll()));
    }
    return sources;
}

}  // namespace

TEST(QmlSources, TheModuleShipsItsComponents) {
    const auto sources = componentSources();
    EXPECT_GT(sources.size(), 20);
    EXPECT_TRUE(sources.contains(QStringLiteral("SkyOrbButton.qml")));
}

// Components colour themselves from the ink and palette tokens; a colour
// written into a component drifts from the tokens unseen.
TEST(QmlSources, ComponentsNameNoColourOfTheirOwn) {
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"\\]*)")re"));
    for (const auto& [name, source] : componentSources().asKeyValueRange()) {
        EXPECT_FALSE(source.contains(QLatin1String("Qt.rgba")) ||
                     source.contains(QLatin1String("Qt.hsla")) ||
                     source.contains(QLatin1String("Qt.color(")))
            << name.toStdString();
        for (const auto& match : quoted.globalMatch(source)) {
            const QString text = match.captured(1);
            // "transparent" is the absence of a fill, not a colour.
            if (text == QLatin1String("transparent")) continue;
            EXPECT_FALSE(QColor::isValidColorName(text))
                << name.toStdString() << ": \"" << text.toStdString() << '"';
        }
    }
}

// Timed changes use the design's curves (SkyMotion.easeOut, easeInOut, ...),
// so one "ease out" is one curve everywhere.
TEST(QmlSources, ComponentsNameNoCurveOfTheirOwn) {
    static const QRegularExpression named(QStringLiteral(R"(\bEasing\.[A-Z]\w*)"));
    for (const auto& [name, source] : componentSources().asKeyValueRange()) {
        const auto match = named.match(source);
        EXPECT_FALSE(match.hasMatch())
            << name.toStdString() << ": " << match.captured().toStdString();
    }
}

// Durations are motion tokens too: a component that wrote its own number
// would drift from the others that share the token.
TEST(QmlSources, ComponentsWriteNoDurationOfTheirOwn) {
    static const QRegularExpression literal(
        QStringLiteral(R"(\b(duration|interval)\s*:\s*[-+.\d])"));
    for (const auto& [name, source] : componentSources().asKeyValueRange()) {
        const auto match = literal.match(source);
        EXPECT_FALSE(match.hasMatch())
            << name.toStdString() << ": " << match.captured().toStdString();
    }
}

// A glow of the design is a shadow without offset: a Gaussian of the shape.
// Qt's Glow spreads its source by half by default, a wider, harder ring.
TEST(QmlSources, GlowsAreShadowsWithoutSpread) {
    for (const auto& [name, source] : componentSources().asKeyValueRange())
        EXPECT_FALSE(source.contains(QLatin1String("Effects.Glow"))) << name.toStdString();
}

// Inputs and looks cross into QML typed: a misspelt field of a typed look is
// an error qmllint reports, where a map gave `undefined` and drew nothing.
TEST(QmlSources, ComponentsTakeTypedInputsAndLooks) {
    static const QRegularExpression untyped(QStringLiteral(R"(\bproperty\s+var\b)"));
    static const QRegularExpression textKind(QStringLiteral(
        R"(\bproperty\s+string\s+(phase|face|kind|state|skyState|tone|scope|style)\b)"));
    for (const auto& [name, source] : componentSources().asKeyValueRange()) {
        for (const auto* pattern : {&untyped, &textKind}) {
            const auto match = pattern->match(source);
            EXPECT_FALSE(match.hasMatch())
                << name.toStdString() << ": " << match.captured().toStdString();
        }
    }
}
