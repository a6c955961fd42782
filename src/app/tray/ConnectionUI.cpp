#include "ConnectionUI.h"

#include "ConnectionPanelSource.h"
#include "PopoverPlacement.h"

#include "base/Localized.h"
#include "booster/BoosterModel.h"
#include "booster/LastGameImages.h"
#include "connection/ConnectionModel.h"
#include "systray/LayerSurface.h"
#include "systray/LinuxStatusItem.h"
#include "systray/SwayWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk {

namespace {

using Kind = ConnectionModel::PhaseKind;

const QUrl panelUrl() {
    return QUrl(QStringLiteral("qrc:/qt/qml/VeskShell/ConnectionPanel.qml"));
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QRect screenAround(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1280, 800));
}

}  // namespace

ConnectionUI::ConnectionUI(ConnectionModel& model, BoosterModel* booster, Services services,
                           QObject* parent)
    : QObject(parent), model_(model), booster_(booster), services_(std::move(services)) {
    statusItem_ = services_.statusItem ? std::move(services_.statusItem)
                                       : std::make_unique<platform::LinuxStatusItem>();
    if (!services_.cursor) services_.cursor = [] { return QCursor::pos(); };
    if (!services_.screen) services_.screen = screenAround;
    if (!services_.quit) services_.quit = [] { QCoreApplication::quit(); };
    if (!services_.approve) {
        QPointer<ConnectionModel> owner(&model);
        services_.approve = [owner] {
            if (owner) owner->approve();
        };
    }
    if (!services_.lightTray)
        services_.lightTray = [] {
            return QGuiApplication::palette().color(QPalette::Window).lightnessF() > 0.5;
        };
    if (!services_.sleeper) services_.sleeper = quelt::Sleeper::system();

    buildMenu();
    // The picture goes in before the item is shown, and the tooltip is the
    // phase's from the start.
    paint();
    connect(statusItem_.get(), &platform::StatusItem::activated, this,
            &ConnectionUI::statusClicked);
    connect(statusItem_.get(), &platform::StatusItem::menuAboutToShow, this,
            &ConnectionUI::updateMenu);
    connect(&model_, &ConnectionModel::changed, this, &ConnectionUI::schedulePaint);
    prebuildLater();
    // Shown whether or not a tray runs yet: the item goes into the tray that
    // comes later (the program started before the desktop's bar).
    statusItem_->show();
}

ConnectionUI::~ConnectionUI() {
    life_.cancel();
    // The panel's items go before their engine.
    delete item_.data();
    delete source_.data();
    sway_.reset();
    layer_.reset();
    window_.reset();
    component_.reset();
    engine_.reset();
    statusItem_->setMenu({});
}

// ---- the tray item ----

void ConnectionUI::buildMenu() {
    const auto entry = [this](const char* title, auto action) {
        auto* a = new QAction(quelt::tr(title), this);
        connect(a, &QAction::triggered, this, action);
        return a;
    };
    showEntry_ = entry("Показать «Связь»", [this] {
        // The item's menu stands by the item.
        byItem_ = true;
        showFromMenuBar();
        byItem_ = false;
    });
    toggleEntry_ = entry("Подключить", [this] { model_.toggle(); });
    cinemaEntry_ = entry("Открыть кинозал", [this] { closeThen(openCinema); });
    boosterEntry_ = entry("Ускоритель игр", [this] { closeThen(openBooster); });
    quitEntry_ = entry("Выйти из Vesk", [this] { services_.quit(); });
    statusItem_->setMenu(
        {showEntry_, toggleEntry_, nullptr, cinemaEntry_, boosterEntry_, nullptr, quitEntry_});
    updateMenu();
}

void ConnectionUI::updateMenu() {
    const Kind phase = model_.phase();
    const QString title =
        phase == Kind::on || model_.isBusy() ? quelt::tr("Отключить") : quelt::tr("Подключить");
    if (toggleEntry_->text() != title) toggleEntry_->setText(title);
    toggleEntry_->setEnabled(phase != Kind::noSetup);
}

void ConnectionUI::schedulePaint() {
    // Painted after the change has settled, once for a run of changes.
    if (paintPending_) return;
    paintPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            paintPending_ = false;
            paint();
        },
        Qt::QueuedConnection);
}

void ConnectionUI::paint() {
    const Kind phase = model_.phase();
    const StatusGlyph::Look look{StatusGlyph::dimmed(phase), services_.lightTray()};
    if (look_ != look) {
        look_ = look;
        statusItem_->setIcon(StatusGlyph::icon(look));
    }
    const QString tip = StatusGlyph::toolTip(phase);
    if (tip != toolTip_) {
        toolTip_ = tip;
        statusItem_->setToolTip(tip);
    }
    updateMenu();
}

bool ConnectionUI::hasTray() const {
    return statusItem_->isAvailable();
}

void ConnectionUI::statusClicked() {
    if (isShown()) {
        // A titled panel that another window has buried comes to the front:
        // hidden unseen, the click would seem to do nothing.
        if (std::holds_alternative<AsWindow>(anchor_) && !window_->isActive())
            bringToFront();
        else
            close();
        return;
    }
    // This opening goes by the click; the owner's openings know none.
    clickedAt_ = statusItem_->activationPoint();
    if (clickedAt_) lastClick_ = clickedAt_;
    byItem_ = true;
    showFromMenuBar();
    byItem_ = false;
    clickedAt_.reset();
}

void ConnectionUI::bringToFront() {
    if (!onWayland()) {
        window_->raise();
        window_->requestActivate();
        return;
    }
    // A Wayland client can neither raise its window nor take the focus; a
    // window shown anew comes to the front with it.
    reshowing_ = true;
    window_->hide();
    window_->show();
    reshowing_ = false;
    window_->requestActivate();
}

// ---- the popover ----

void ConnectionUI::ensureEngine() {
    if (engine_) return;
    ConnectionPanelSource::registerTypes();
    engine_ = std::make_unique<QQmlEngine>();
    // Qt 6.4 does not look in the modules' resource prefix by itself.
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    images_ = new LastGameImages;
    engine_->addImageProvider(QString::fromLatin1(LastGameImages::providerId), images_);
    component_ = std::make_unique<QQmlComponent>(engine_.get(), panelUrl());
    if (component_->isError()) qWarning("%s", qUtf8Printable(component_->errorString()));
}

void ConnectionUI::ensureWindow(bool onLayer) {
    if (window_ && bool(layer_) == onLayer) return;
    if (window_) {
        // Qt gives a window its role when it first shows it: a window of
        // the other kind is made anew.
        if (item_) item_->setParentItem(nullptr);
        sway_.reset();
        layer_.reset();
        window_.reset();
    }
    window_ = std::make_unique<QQuickWindow>();
    if (onLayer) {
        layer_ = std::make_unique<platform::LayerSurface>(window_.get());
        // The compositor took it away (its screen went).
        connect(layer_.get(), &platform::LayerSurface::closed, this, &ConnectionUI::close);
    } else if (onWayland() && platform::SwayWindow::compositorIsSway()) {
        QQuickWindow* window = window_.get();
        sway_ = std::make_unique<platform::SwayWindow>(window);
        // A click on a bar, which sway does not tell of.
        connect(sway_.get(), &platform::SwayWindow::outsideClicked, this, &ConnectionUI::close);
        connect(
            window, &QQuickWindow::frameSwapped, this,
            [this] {
                if (sway_) sway_->framed();
            },
            Qt::QueuedConnection);
    }
    window_->setTitle(QStringLiteral("Vesk"));
    window_->setColor(ConnectionPanel::Layout{}.skyTop);
    connect(window_.get(), &QWindow::activeChanged, this, &ConnectionUI::activeChanged);
    connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        // Closed by the window manager (the window's own close button).
        if (!visible && !reshowing_) close();
    });
    if (item_) item_->setParentItem(window_->contentItem());
}

bool ConnectionUI::ensurePanel() {
    if (item_) return true;
    ensureEngine();
    if (!component_->isReady()) return false;
    QPointer<ConnectionUI> self(this);
    const auto later = [self](std::function<void()> ConnectionUI::*callback) {
        return [self, callback] {
            if (self) self->closeThen(self->*callback);
        };
    };
    ConnectionPanelSource::Actions actions{
        .openCinema = later(&ConnectionUI::openCinema),
        .openBooster = later(&ConnectionUI::openBooster),
        .quit =
            [self] {
                if (self) self->services_.quit();
            },
        .approve =
            [self] {
                if (self) self->services_.approve();
            },
        .close =
            [self] {
                if (self) self->close();
            },
    };
    auto* source =
        new ConnectionPanelSource(model_, booster_.data(), images_, true, std::move(actions), this);
    // Made inside its window: the views decide what to draw by the window's
    // renderer (effects only where shaders draw), and a panel made without
    // one would build its shader effects first and drop them when placed.
    // The window is of the kind the tray's openings want.
    if (!window_)
        ensureWindow(onWayland() && hasTray() && !platform::SwayWindow::compositorIsSway() &&
                     platform::LayerSurface::available());
    QObject* made = component_->beginCreate(engine_->rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (item) {
        component_->setInitialProperties(item,
                                         {{QStringLiteral("source"), QVariant::fromValue(source)}});
        item->setParentItem(window_->contentItem());
    }
    if (made) component_->completeCreate();
    if (!item) {
        qWarning("%s", qUtf8Printable(component_->errorString()));
        delete made;
        delete source;
        return false;
    }
    source_ = source;
    item_ = item;
    connect(item, &QQuickItem::implicitHeightChanged, this, &ConnectionUI::place);
    return true;
}

void ConnectionUI::present(bool fromMenuBar) {
    if (isShown()) close();
    if (!ensurePanel()) return;
    source_->open(fromMenuBar);
}

void ConnectionUI::showFromMenuBar() {
    present(true);
    showFromTray();
}

void ConnectionUI::offerSetup(const QString& link) {
    present(true);
    if (source_) source_->offer(link);
    showFromTray();
}

void ConnectionUI::showFromTray() {
    if (!item_) return;
    if (!hasTray()) {
        showAt(AsWindow{});
        return;
    }
    // Where the tray said the item was clicked, this time or before: an
    // opening of the owner's (the booster waiting for the approval) stands
    // by the item too, never at the pointer, which is where the owner's own
    // button was pressed.
    const std::optional<QPoint> click = clickedAt_ ? clickedAt_ : lastClick_;
    if (onWayland()) {
        // Neither the item's place nor the pointer's is known to a Wayland
        // client; sway floats the window and puts it by the click, other
        // compositors place a layer surface by it.
        if (click && platform::SwayWindow::compositorIsSway())
            showAt(OnSway{*click});
        else if (click && platform::LayerSurface::available())
            showAt(OnLayer{*click});
        else
            showAt(AsWindow{});
        return;
    }
    if (const std::optional<QRect> item = statusItem_->geometry())
        showAt(AtItem{*item});
    else if (clickedAt_)
        showAt(AtCursor{*clickedAt_});
    else if (byItem_)
        // A click, or the item's menu, whose place the tray did not tell:
        // the pointer is at the item.
        showAt(AtCursor{services_.cursor()});
    else if (lastClick_)
        showAt(AtCursor{*lastClick_});
    else
        showAt(AsWindow{});
}

void ConnectionUI::showBeside(const QRect& anchor) {
    present(false);
    if (!item_) return;
    // The page's window is the web helper's: on Wayland this program cannot
    // place anything by it.
    if (onWayland())
        showAt(AsWindow{});
    else
        showAt(Beside{anchor});
}

void ConnectionUI::showBeside(QQuickWindow* window, const QRectF& rect) {
    const QPointF origin = window ? QPointF(window->mapToGlobal(QPoint(0, 0))) : QPointF();
    showBeside(rect.translated(origin).toAlignedRect());
}

void ConnectionUI::showAt(Anchor anchor) {
    const auto* onLayer = std::get_if<OnLayer>(&anchor);
    ensureWindow(onLayer != nullptr);
    // An opening sway has not shown yet gives way to this one.
    if (sway_) sway_->cancel();
    if (std::holds_alternative<OnSway>(anchor) && !sway_) {
        // A window made for the layer shell cannot be sway's window.
        anchor = AsWindow{};
    }
    anchor_ = anchor;
    const bool asWindow = std::holds_alternative<AsWindow>(anchor_);
    window_->setFlags(asWindow ? Qt::Window
                               : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    wasActive_ = false;
    place();
    if (onLayer) {
        QScreen* screen = QGuiApplication::screenAt(onLayer->click);
        if (!layer_->show(screen, PopoverPlacement::onLayer(placed_.size(), onLayer->click,
                                                            services_.screen(onLayer->click)))) {
            showAt(AsWindow{});
            return;
        }
    } else if (const auto* at = std::get_if<OnSway>(&anchor_)) {
        // Shown once sway works on the click's screen: mapped there, it
        // gets the keyboard from sway, which no fullscreen window on the
        // other screen keeps. The program never takes the keyboard itself
        // later, when the user may have turned elsewhere.
        sway_->open(at->click, [this] {
            window_->show();
            window_->requestActivate();
            placeOnSway();
            if (onShow) onShow();
        });
        return;
    } else {
        window_->show();
        window_->raise();
        window_->requestActivate();
    }
    if (onShow) onShow();
}

void ConnectionUI::place() {
    if (!item_ || !window_) return;
    const QSize size(int(std::ceil(item_->width())), int(std::ceil(item_->implicitHeight())));
    if (size.isEmpty()) return;
    // The room the screen has for the panel there: the height a panel
    // taller than any screen is cut to. The panel draws its rows closer
    // to fit it where a little is missing.
    const QRect room = placed(QSize(size.width(), tallest));
    item_->setProperty("room", room.height());
    const QRect where = placed(size);
    if (const auto* at = std::get_if<OnLayer>(&anchor_); at && layer_ && layer_->isShown())
        layer_->place(PopoverPlacement::onLayer(size, at->click, services_.screen(at->click)));
    // A shown window of sway's that changes its size is put again: its
    // corner stays by the click.
    const bool swayMoves = std::holds_alternative<OnSway>(anchor_) && sway_ &&
                           window_->isVisible() && where != placed_;
    placed_ = where;
    // The panel takes the window's height; what does not fit scrolls.
    item_->setHeight(where.height());
    window_->setMinimumSize(where.size());
    window_->setMaximumSize(where.size());
    window_->setGeometry(where);
    if (swayMoves) placeOnSway();
}

QRect ConnectionUI::placed(QSize size) {
    QRect where;
    if (const auto* at = std::get_if<AtItem>(&anchor_)) {
        where = PopoverPlacement::underItem(size, at->item, services_.screen(at->item.center()));
    } else if (const auto* at = std::get_if<AtCursor>(&anchor_)) {
        where = PopoverPlacement::atCursor(size, at->cursor, services_.screen(at->cursor));
    } else if (const auto* at = std::get_if<Beside>(&anchor_)) {
        where = PopoverPlacement::beside(size, at->anchor, services_.screen(at->anchor.center()));
    } else if (const auto* at = std::get_if<OnLayer>(&anchor_)) {
        const QRect screen = services_.screen(at->click);
        const platform::LayerSurface::Placement layer =
            PopoverPlacement::onLayer(size, at->click, screen);
        where = layer.on(screen);
    } else if (const auto* at = std::get_if<OnSway>(&anchor_)) {
        // Where a surface of the layer would stand.
        const QRect screen = services_.screen(at->click);
        where = PopoverPlacement::onLayer(size, at->click, screen).on(screen);
    } else {
        // A normal window keeps its place once shown; at first it is centred.
        const bool shown = window_->isVisible();
        const QRect screen =
            services_.screen(shown ? window_->geometry().center() : services_.cursor());
        where = PopoverPlacement::asWindow(
            size, shown ? std::optional(window_->position()) : std::nullopt, screen,
            window_->frameMargins());
    }
    return where;
}

void ConnectionUI::placeOnSway() {
    const auto* at = std::get_if<OnSway>(&anchor_);
    if (!sway_ || !at) return;
    const QPoint click = at->click;
    const QSize size = placed_.size();
    // By the room sway leaves beside its bars, which a Wayland client is
    // not told of.
    sway_->place(click, [click, size](QRect room) {
        return PopoverPlacement::onLayer(size, click, room).on(room);
    });
}

void ConnectionUI::activeChanged() {
    if (!window_) return;
    if (window_->isActive()) {
        wasActive_ = true;
        return;
    }
    // A popover goes away when the user turns to something else; a normal
    // window stays.
    if (!wasActive_ || !isShown() || std::holds_alternative<AsWindow>(anchor_)) return;
    // No later click on the item is taken for the one that closed it, and
    // dropped: bars take no keyboard, so the item's own click reaches a
    // popover still open, and closes it.
    close();
}

bool ConnectionUI::prepared() const {
    return component_ != nullptr;
}

ConnectionPanelSource* ConnectionUI::panel() const {
    return source_.data();
}

QQuickItem* ConnectionUI::panelItem() const {
    return item_.data();
}

bool ConnectionUI::isShown() const {
    return window_ && window_->isVisible();
}

void ConnectionUI::close() {
    // The panel stays made, ready for the next opening; hidden, nothing in
    // it moves.
    if (sway_) sway_->cancel();
    const bool shown = window_ && window_->isVisible();
    // Closed from inside (Escape, the item, the panel's own buttons): the
    // keyboard goes back where it was, not to the popover's screen; shown
    // or not, sway's settings come back. Told before the window hides:
    // hiding it closes again (visibleChanged), and that finds nothing left
    // to give back.
    if (sway_ && std::holds_alternative<OnSway>(anchor_))
        sway_->closed(shown && window_->isActive());
    if (shown) {
        if (layer_)
            layer_->hide();
        else
            window_->hide();
        ++closings_;
        releaseWindowLater();
    }
    // The "found" mark is shown only until the popover next closes.
    if (model_.setup()->found()) model_.setup()->clearFound();
}

void ConnectionUI::closeThen(const std::function<void()>& callback) {
    close();
    if (callback) callback();
}

// The kept window holds the scene graph's caches (textures, glyphs): a
// popover closed for a while gives back what the scene graph can make again
// cheaply, and keeps the window itself. A window made anew costs a new
// surface and renderer at the next opening, a good part of a second on a
// busy Wayland desktop.
QCoro::Task<void> ConnectionUI::releaseWindowLater() {
    const int closing = closings_;
    QPointer<ConnectionUI> self(this);
    const bool slept = co_await services_.sleeper->sleep(releaseDelay, life_);
    if (!slept || !self || closings_ != closing || isShown() || !window_) co_return;
    window_->releaseResources();
#if defined(__GLIBC__)
    // The allocator keeps the freed pages for reuse otherwise.
    malloc_trim(0);
#endif
}

// The first opening need not compile the panel while the user waits: a
// while after the start, when the program's own start-up is done, the
// engine is made and the panel's component compiled (its imports and their
// plugins loaded). Neither the panel nor its window is made: a window brings
// in the graphics driver as it is made (Mesa's, with its shader compiler:
// tens of megabytes), which a tray at rest, perhaps never opened, does not
// carry. The first opening makes them, of the kind the tray's openings want.
QCoro::Task<void> ConnectionUI::prebuildLater() {
    QPointer<ConnectionUI> self(this);
    const bool slept = co_await services_.sleeper->sleep(prebuildDelay, life_);
    if (!slept || !self || engine_) co_return;
    ensureEngine();
}

}  // namespace vesk
