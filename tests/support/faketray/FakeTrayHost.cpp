// A desktop tray on a private session bus, for screenshots under Xvfb, which
// has none: it owns the StatusNotifierWatcher name, says that a host is
// there, and draws the icon of every registered item in a strip along the
// bottom of the screen. A click on an icon activates its item, as a tray
// does.
//
// Usage: vesk-fake-tray [--activate-after MS] [--shot FILE@MS[@X,Y,W,H]]...
//   --activate-after MS  after MS milliseconds, points at the first item's
//                        icon and activates it (a left click)
//   --shot FILE@MS       after MS milliseconds, saves the screen (or the
//                        rectangle X,Y,W,H of it) as a PNG; the program ends
//                        after its last shot
#include "TrayWatcher.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <cstdio>

namespace {

// The property reads, the NewIcon subscription and the Activate call all go to this interface.
constexpr auto itemInterface = "org.kde.StatusNotifierItem";
constexpr int stripHeight = 32;
constexpr int iconHeight = 22;

// Unlike the watcher's own Item, this one keeps the picture last read, so painting needs no bus
// call. The icon is null until reload() has read it, and stays null when the item gives none.
struct Item {
    QString service;
    QString path;
    QImage icon;
};

// The largest picture of an IconPixmap value: (width, height, ARGB32 in
// network byte order) structures.
QImage largestPixmap(const QDBusArgument& argument) {
    // Stays null when no entry is usable, which makes readIcon() go on to the icon's name.
    QImage best;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        // The copy below reads width * height 32-bit values from the bytes, so an entry of another
        // length is skipped: 22x22 must bring 1936 bytes. The product is taken in qsizetype so
        // that it does not overflow int. The structure is already closed here, so the next turn
        // starts at the next entry.
        if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4) continue;
        // Compares areas: 48x48 (2304) replaces 22x22 (484), while an equal area keeps the earlier
        // picture.
        if (!best.isNull() && width * height <= best.width() * best.height()) continue;
        QImage image(width, height, QImage::Format_ARGB32);
        const auto* source = reinterpret_cast<const quint32*>(bytes.constData());
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            // Format_ARGB32 holds each pixel as a number in the host's byte order, so the bytes FF
            // 10 20 30 must become 0xFF102030 whatever the machine.
            for (int x = 0; x < width; ++x) line[x] = qFromBigEndian(source[y * width + x]);
        }
        best = image;
    }
    argument.endArray();
    return best;
}

// The strip with the icons.
class Tray : public QWidget {
    Q_OBJECT

public:
    Tray() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a screen 1080
        // high at the origin, bottom() is 1079 and the strip starts at 1048.
        setGeometry(screen.left(), screen.bottom() + 1 - stripHeight, screen.width(), stripHeight);
    }

    // Speaks of the first item, however many there are: -1x-1 without items, 0x0 when its icon is
    // null.
    QSize iconSize() const { return items_.isEmpty() ? QSize() : items_.first().icon.size(); }
    // Where the first item's icon is drawn, in screen coordinates.
    QRect firstIcon() const { return items_.isEmpty() ? QRect() : iconRect(0); }
    void activateFirst() {
        if (items_.isEmpty()) {
            std::fputs("vesk-fake-tray: no item registered\n", stderr);
            return;
        }
        // The pointer is moved first, so an item that asks where it is finds it at the point the
        // call names.
        const QPoint at = firstIcon().center();
        QCursor::setPos(at);
        activate(0, at);
    }

    void add(Item item) {
        items_.append(item);
        // NewIcon carries no picture, so the signal leads to reload(), which asks for it again.
        QDBusConnection::sessionBus().connect(item.service, item.path,
                                              QString::fromLatin1(itemInterface),
                                              QStringLiteral("NewIcon"), this, SLOT(reload()));
        reload();
    }

public slots:
    void reload() {
        // Reads the icons of all items with blocking calls, whichever item sent the signal.
        for (Item& item : items_) item.icon = readIcon(item);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xe8, 0xe8, 0xea));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < items_.size(); ++i) {
            // iconRect() is in screen coordinates, but the painter's origin is the strip's own
            // corner.
            const QRect at = iconRect(i).translated(-pos());
            const QImage& icon = items_[i].icon;
            if (icon.isNull()) {
                painter.fillRect(at, Qt::red);  // an item without a picture
                continue;
            }
            // The picture fills the 40x22 cell as far as its shape allows: 48x48 is drawn 22x22,
            // and 64x32 is drawn 40x20. It is then centred in the cell.
            const QSize size = icon.size().scaled(at.size(), Qt::KeepAspectRatio);
            painter.drawImage(QRect(QPoint(at.center().x() - size.width() / 2,
                                           at.center().y() - size.height() / 2),
                                    size),
                              icon);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        // The cells do not overlap, so a click hits one item at most. Both sides of the test are
        // in screen coordinates.
        for (int i = 0; i < items_.size(); ++i)
            if (iconRect(i).contains(event->globalPosition().toPoint()))
                activate(i, event->globalPosition().toPoint());
    }

private:
    // Cells run from right to left in the order of registration. On a strip 1920 wide at x 0,
    // right() is 1919, so the first cell starts at 1919 - 8 - 40 = 1871 and the second at 1831.
    QRect iconRect(int index) const {
        const int width = 40;
        return QRect(geometry().right() - 8 - (index + 1) * width,
                     geometry().top() + (stripHeight - iconHeight) / 2, width, iconHeight);
    }
    QImage readIcon(const Item& item) const {
        // Waits for the answer. An error reply becomes an invalid QVariant, which the code below
        // takes as a property that is not there.
        const auto get = [&](const char* property) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                item.service, item.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            call << QString::fromLatin1(itemInterface) << QString::fromLatin1(property);
            const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(call);
            return reply.isValid() ? reply.value().variant() : QVariant();
        };
        const QVariant pixmap = get("IconPixmap");
        // An array of structures that Qt has no registered type for arrives as an undecoded
        // QDBusArgument, which largestPixmap() walks by hand.
        if (pixmap.canConvert<QDBusArgument>()) {
            const QImage image = largestPixmap(pixmap.value<QDBusArgument>());
            if (!image.isNull()) return image;
        }
        // Some items give a picture file instead.
        const QString name = get("IconName").toString();
        // A theme name is not looked up: anything but an absolute path gives a null image, painted
        // as a red cell.
        return name.startsWith(u'/') ? QImage(name) : QImage();
    }
    void activate(int index, QPoint at) {
        const Item& item = items_.at(index);
        QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path,
                                                           QString::fromLatin1(itemInterface),
                                                           QStringLiteral("Activate"));
        call << at.x() << at.y();
        // Items answer nothing to a click.
        QDBusConnection::sessionBus().send(call);
    }

    QList<Item> items_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("activate-after"),
                       QStringLiteral("Activates the first item after MS milliseconds."),
                       QStringLiteral("MS")});
    options.addOption({QStringLiteral("shot"),
                       QStringLiteral("Saves the screen as FILE after MS milliseconds."),
                       QStringLiteral("FILE@MS")});
    options.process(app);

    Tray tray;
    vesk::test::TrayWatcher watcher;
    // Set before publish(), so that no item can register unseen. add() reads the icon before it
    // returns, so the size printed next is already known.
    watcher.onAdded = [&tray](const vesk::test::TrayWatcher::Item& added) {
        tray.add({added.service, added.path, {}});
        std::printf("vesk-fake-tray: icon %dx%d\n", tray.iconSize().width(),
                    tray.iconSize().height());
        std::printf("vesk-fake-tray: item %s\n", qPrintable(added.service));
        // Output to a pipe is buffered in blocks; without the flush a waiting script would not see
        // these lines in time.
        std::fflush(stdout);
    };
    if (!watcher.publish(QDBusConnection::sessionBus())) {
        std::fputs("vesk-fake-tray: the watcher's name is taken or there is no session bus\n",
                   stderr);
        return 1;
    }
    tray.show();

    if (options.isSet(QStringLiteral("activate-after")))
        QTimer::singleShot(options.value(QStringLiteral("activate-after")).toInt(), &tray,
                           [&tray] { tray.activateFirst(); });
    const QStringList shots = options.values(QStringLiteral("shot"));
    // Stays -1 without shots, and then no quit is scheduled and the program runs until it is
    // ended.
    int last = -1;
    for (const QString& shot : shots) {
        // "a.png@500@0,0,200,100" gives the file, 500 ms and a region. QStringList::value()
        // returns an empty string for a part that is left out, so "a.png@500" has no four numbers
        // and takes the whole screen, which grabWindow() understands by a width and height of -1.
        const QStringList parts = shot.split(u'@');
        const QString file = parts.value(0);
        const int ms = parts.value(1).toInt();
        const QStringList numbers = parts.value(2).split(u',');
        const QRect region = numbers.size() == 4 ? QRect(numbers[0].toInt(), numbers[1].toInt(),
                                                         numbers[2].toInt(), numbers[3].toInt())
                                                 : QRect(0, 0, -1, -1);
        last = std::max(last, ms);
        QTimer::singleShot(ms, &tray, [file, region] {
            const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(
                0, region.x(), region.y(), region.width(), region.height());
            if (!screen.save(file, "PNG"))
                std::fprintf(stderr, "vesk-fake-tray: cannot write %s\n", qPrintable(file));
        });
    }
    // Counted from the latest shot, not the last one named: shots at 2000 and 500 end the program
    // at about 2100 ms, which leaves the last one time to be saved.
    if (last >= 0) QTimer::singleShot(last + 100, &app, &QCoreApplication::quit);
    return QApplication::exec();
}

#include "FakeTrayHost.moc"
