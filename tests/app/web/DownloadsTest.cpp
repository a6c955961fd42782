/*
 * Follows a download from the name a page suggests to what the user sees at its end. The name is
 * first cleaned, then made free in the target folder, and chooseDestination keeps the result under
 * the download's number until finished or failed is called with that number. The fake workspace
 * records what would be opened or revealed, and alerts() gives the dialogs on screen, so the tests
 * can also prove that nothing happened.
 */
#include "cinema/Downloads.h"

#include "FakeWorkspace.h"
#include "ShownAlerts.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace vesk;

namespace {

// Opening for writing creates an empty file, which is enough to take a name. ASSERT_TRUE returns
// just from this helper, so after a failure the calling test still runs on.
void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

using quelt::test::alerts;

}  // namespace

TEST(Downloads, CleansSuggestedNames) {
    struct Case {
        QString suggested, clean;
    };
    // The rows fix an order of steps. Format characters go first, then separators and control
    // characters become "_", then ".." shrinks to ".", and a name left with a leading dot or empty
    // gets "download". So "../../etc/passwd" turns into ".._.._etc_passwd", then "._._etc_passwd",
    // then "download._._etc_passwd". Spaces and tabs at the ends are trimmed, but a final newline
    // becomes "_".
    const Case cases[] = {
        {u"a/b:c\\d"_s, u"a_b_c_d"_s},
        {u"a"_s + QChar(0) + u"b"_s, u"a_b"_s},
        {u"   "_s, u"download"_s},
        {u""_s, u"download"_s},
        {u".hidden"_s, u"download.hidden"_s},
        {u" .torrent"_s, u"download.torrent"_s},
        {u"\tfilm.torrent \t"_s, u"film.torrent"_s},
        {u"film\n"_s, u"film_"_s},
        {u"../../etc/passwd"_s, u"download._._etc_passwd"_s},
        {u".."_s, u"download."_s},
        {u"film..torrent"_s, u"film.torrent"_s},
        // Right-to-left override: "fdp.exe" would read as "exe.pdf".
        {u"\u202Efdp.exe"_s, u"fdp.exe"_s},
        {u"invoice\u202Efdp.exe"_s, u"invoicefdp.exe"_s},
        // Left-to-right embedding and its pop, isolates, marks.
        {u"a\u202Ab\u202C\u2066c\u2069\u200E\u200F.txt"_s, u"abc.txt"_s},
        // Zero-width space, joiners and the byte-order mark.
        {u"fi\u200Blm\u200C\u200D\uFEFF.torrent"_s, u"film.torrent"_s},
        // A format character cannot hide a "..".
        {u".\u200B./x"_s, u"download._x"_s},
        {u"\u202E"_s, u"download"_s},
        {u"Фильм «Зима» 2.torrent"_s, u"Фильм «Зима» 2.torrent"_s},
        {u"a\u0007b"_s, u"a_b"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Downloads::clean(c.suggested), c.clean) << c.suggested.toStdString();
}

TEST(Downloads, LongNamesAreCutKeepingTheExtension) {
    // The limit is 255 bytes of UTF-8, not characters: 247 letters and the 8 bytes of ".torrent"
    // fill it exactly. A Cyrillic letter takes two bytes, so far fewer of them fit in the next
    // case.
    const QString ascii = QString(300, u'a') + u".torrent"_s;
    EXPECT_EQ(Downloads::clean(ascii), QString(247, u'a') + u".torrent"_s);
    const QString longName = QString(300, u'я') + u".torrent"_s;
    const QString cleaned = Downloads::clean(longName);
    EXPECT_LE(cleaned.toUtf8().size(), 255);
    EXPECT_TRUE(cleaned.endsWith(u".torrent"_s));
    EXPECT_TRUE(cleaned.startsWith(u"яяя"_s));
    // A surrogate pair is never split.
    const QString emoji = QString::fromUtf8("😀").repeated(100);
    // Each emoji is two UTF-16 units and four bytes, 400 bytes in all, so a cut is forced. An odd
    // size or invalid UTF-8 would betray half a pair.
    const QString cut = Downloads::clean(emoji);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_EQ(cut.size() % 2, 0);
    EXPECT_TRUE(cut.toUtf8().isValidUtf8());
}

TEST(Downloads, FreeNamesNeverOverwrite) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    touch(folder.filePath(u"film.torrent"_s));
    touch(folder.filePath(u"film (2).torrent"_s));
    // Counting starts at 2 and skips taken numbers, so with "film.torrent" and "film (2).torrent"
    // present the answer is 3.
    EXPECT_EQ(Downloads::free(u"film.torrent"_s, dir.path()),
              folder.filePath(u"film (3).torrent"_s));
    touch(folder.filePath(u"notes"_s));
    EXPECT_EQ(Downloads::free(u"notes"_s, dir.path()), folder.filePath(u"notes (2)"_s));
    // A folder takes a name just as a file does.
    folder.mkdir(u"pics.zip"_s);
    EXPECT_EQ(Downloads::free(u"pics.zip"_s, dir.path()), folder.filePath(u"pics (2).zip"_s));
    // The number goes before the last suffix alone, so "archive.tar" counts as the base name.
    touch(folder.filePath(u"archive.tar.gz"_s));
    EXPECT_EQ(Downloads::free(u"archive.tar.gz"_s, dir.path()),
              folder.filePath(u"archive.tar (2).gz"_s));
    EXPECT_EQ(Downloads::free(u"new.txt"_s, dir.path()), folder.filePath(u"new.txt"_s));

    // Two downloads of one name running at once get two names.
    platform::FakeWorkspace workspace;
    Downloads downloads(workspace, dir.path());
    const QString first = downloads.chooseDestination(1, u"same.bin"_s);
    // The test writes no "same.bin" between the two calls, so the first answer must itself reserve
    // the name.
    const QString second = downloads.chooseDestination(2, u"same.bin"_s);
    EXPECT_EQ(first, folder.filePath(u"same.bin"_s));
    EXPECT_EQ(second, folder.filePath(u"same (2).bin"_s));
    // Every destination stays inside the folder.
    EXPECT_EQ(QFileInfo(downloads.chooseDestination(3, u"../../x"_s)).absolutePath(),
              QFileInfo(dir.path()).absoluteFilePath());
}

TEST(Downloads, FinishedTorrentsOpenOnlyFromTheNotice) {
    QTemporaryDir dir;
    platform::FakeWorkspace workspace;
    // The match is case-sensitive on purpose of the test: "Film.TORRENT" has an application to
    // open it, "other.Torrent" has none, although both are torrent files to Downloads.
    workspace.knows = [](const QUrl& url) {
        return url.isLocalFile() && url.path().endsWith(u".TORRENT");
    };
    Downloads downloads(workspace, dir.path());

    // The torrent file is saved and announced; nothing opens by itself.
    const QString torrent = downloads.chooseDestination(1, u"Film.TORRENT"_s);
    downloads.finished(1);
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_TRUE(workspace.revealed.isEmpty());
    // The target is released while the notice is still open, so the notice cannot look the path up
    // there when its button is pressed.
    EXPECT_TRUE(downloads.targets().isEmpty());
    ASSERT_EQ(alerts().size(), 1);
    QDialog* notice = alerts().first();
    EXPECT_EQ(notice->findChild<QLabel*>(u"title"_s)->text(), u"Торрент-файл скачан"_s);
    EXPECT_EQ(notice->findChild<QLabel*>(u"text"_s)->text(), u"Film.TORRENT"_s);
    // Closed without a choice: still nothing.
    notice->close();
    EXPECT_TRUE(workspace.opened.isEmpty());

    // The first download released its target and left no file on disk, so this one gets the same
    // path again; that is why the opened address can be compared with the earlier one.
    downloads.chooseDestination(4, u"Film.TORRENT"_s);
    downloads.finished(4);
    ASSERT_EQ(alerts().size(), 1);
    alerts().first()->findChild<QPushButton*>(u"button0"_s)->click();
    EXPECT_EQ(workspace.opened, (QList<QUrl>{QUrl::fromLocalFile(torrent)}));
    EXPECT_TRUE(alerts().isEmpty());

    // A torrent file nothing opens, and any other file, are shown.
    const QString orphan = downloads.chooseDestination(2, u"other.Torrent"_s);
    downloads.finished(2);
    const QString picture = downloads.chooseDestination(3, u"poster.jpg"_s);
    downloads.finished(3);
    EXPECT_EQ(workspace.revealed, (QStringList{orphan, picture}));
    EXPECT_TRUE(alerts().isEmpty());

    // A finish without a destination does nothing.
    downloads.finished(99);
    EXPECT_EQ(workspace.revealed.size(), 2);
    EXPECT_EQ(workspace.opened.size(), 1);
}

TEST(Downloads, FailuresAlertUnlessCancelled) {
    QTemporaryDir dir;
    platform::FakeWorkspace workspace;
    Downloads downloads(workspace, dir.path());
    downloads.chooseDestination(1, u"a.torrent"_s);
    // The second argument says that the download was cancelled: the target is released without an
    // alert.
    downloads.failed(1, true);
    EXPECT_TRUE(downloads.targets().isEmpty());
    EXPECT_TRUE(alerts().isEmpty());

    downloads.chooseDestination(2, u"b.torrent"_s);
    downloads.failed(2, false);
    ASSERT_EQ(alerts().size(), 1);
    EXPECT_EQ(alerts().first()->findChild<QLabel*>(u"title"_s)->text(), u"Файл не скачался"_s);
    EXPECT_EQ(alerts().first()->findChild<QLabel*>(u"text"_s)->text(),
              u"Трекер не ответил. Попробуй ещё раз чуть позже или скачай по magnet-ссылке."_s);
    EXPECT_TRUE(downloads.targets().isEmpty());
    // A failure of a download that never got a destination still alerts.
    downloads.failed(7, false);
    // The alert for "b.torrent" is still open, hence two. Both are closed at the end because
    // alerts() is shared, and other tests expect exact counts from it.
    EXPECT_EQ(alerts().size(), 2);
    for (QDialog* dialog : alerts()) dialog->close();
}
