// How the cinema page looks in its window: its zoom, and the theme colour it
// declares, which the window takes as its background.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace vesk {

class PageLook : public QObject {
    Q_OBJECT
public:
    // Runs a script in the application's world of the page and hands its
    // result back.
    using AskPage =
        std::function<void(const QString& script, std::function<void(const QVariant&)> done)>;

    // `view`: the web view, once the window that holds it exists (the
    // window shows the background from its start).
    PageLook(std::function<QObject*()> view, AskPage ask, QObject* parent = nullptr);

    // The page's colour until it declares a theme colour (#182B52).
    static QColor preDawn();

    double zoom() const;
    // A zoom within the steps' bounds; anything but a positive number is
    // left alone.
    void setZoom(double zoom);

    QColor background() const { return background_; }
    // A page has loaded: its colour is read.
    void readThemeColour();
    // The page told of a theme change without a load.
    void themeTold();

signals:
    void backgroundChanged();

private:
    std::function<QObject*()> view_;
    AskPage ask_;
    QColor background_;
    // The page tells of theme changes as often as it likes: one read at a
    // time, and changes told meanwhile give one more read after it.
    bool readingTheme_ = false;
    bool themeChangedSince_ = false;
};

}  // namespace vesk
