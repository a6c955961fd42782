// The fake cinema site and the engine's profile the cinema window's tests
// share: made once per process, before the first test, with the site's
// pages.
#include "CinemaWindowFixture.h"

namespace vesk::test::cinema {
namespace {

// A cinema page that embeds a frame of another site. The frame tries, on
// its own and on the user's clicks inside it, everything a page may ask of
// the application.
const char* const framingPage = R"html(<!doctype html><html><head><title>Кадр</title></head>
<body style="margin:0">
<a id="magnet" href="magnet:?xt=urn:btih:main" style="position:absolute;left:10px;top:10px;width:120px;height:40px;display:block">magnet</a>
<button id="outside" onclick="window.open('https://example.org/main')" style="position:absolute;left:150px;top:10px;width:120px;height:40px">outside</button>
<a id="file" href="/file" download="main.torrent" style="position:absolute;left:290px;top:10px;width:120px;height:40px;display:block">file</a>
<iframe id="frame" src="https://ads.test/frame" style="position:absolute;left:0;top:100px;width:600px;height:300px;border:0"></iframe>
</body></html>)html";

// The names tell a test where a request came from: main is the outer page, frame a click in here,
// auto the script on load, late the posted message. The outer page puts the frame at top 100, so
// the link at 10,10 here is clicked at 10,110 there. The try keeps a refused magnet navigation
// from ending the script before the download, the alert and the listener.
const char* const hostileFrame = R"html(<!doctype html><html><body style="margin:0">
<a id="magnet" href="magnet:?xt=urn:btih:frame" style="position:absolute;left:10px;top:10px;width:120px;height:40px;display:block">magnet</a>
<button id="outside" onclick="window.open('https://example.org/frame')" style="position:absolute;left:150px;top:10px;width:120px;height:40px">outside</button>
<a id="file" href="/file" download="frame.torrent" style="position:absolute;left:290px;top:10px;width:120px;height:40px;display:block">file</a>
<a id="top" href="quelt://add?url=https://evil.test/sub" target="_top" style="position:absolute;left:430px;top:10px;width:120px;height:40px;display:block">top</a>
<script>
window.open('https://example.org/auto');
try{location.href='magnet:?xt=urn:btih:auto'}catch(e){}
var a=document.createElement('a');a.href='/file';a.download='auto.torrent';
document.body.appendChild(a);a.click();
setTimeout(function(){alert('Нет торрент-клиента')},300);
window.addEventListener('message',function(e){if(e.data!=='download')return;
var b=document.createElement('a');b.href='/file';b.download='late.torrent';
document.body.appendChild(b);b.click()});
</script>
</body></html>)html";

// Tests depend on these positions and values. The side-conn link at 100,60, sized 40 by 20, is
// expected back as 125,75 and 50 by 25 at zoom 1.25. The leading space in the form's value must
// reach the link handler untrimmed.
const char* const homePage = R"html(<!doctype html><html><head><title>Лента</title>
<meta name="theme-color" content="#336699"></head>
<body style="margin:0">
<nav class="side"><a href="/feed">Лента</a>
<a class="side-conn" href="#" style="position:absolute;left:100px;top:60px;width:40px;height:20px;display:block">C</a></nav>
<a id="apps" href="/mac" style="position:absolute;left:200px;top:420px;width:100px;height:40px;display:block">mac</a>
<button id="inside" onclick="window.open('/t/1')" style="position:absolute;left:350px;top:420px;width:100px;height:40px">inside</button>
<button id="outside" onclick="window.open('https://example.org/x')" style="position:absolute;left:500px;top:420px;width:100px;height:40px">outside</button>
<a id="file" href="/file" download="film.torrent" style="position:absolute;left:650px;top:420px;width:100px;height:40px;display:block">file</a>
<a id="magnet" href="magnet:?xt=urn:btih:abc" style="position:absolute;left:10px;top:200px;width:120px;height:40px;display:block">magnet</a>
<form class="entry-form" onsubmit="return false"><input value=" https://sub.example/abc"></form>
<iframe id="frame" srcdoc="<p>inner</p>"></iframe>
</body></html>)html";

}  // namespace

// Made on the first call and the same object afterwards, so a handler may keep a reference to it.
Shared& shared() {
    static Shared s;
    return s;
}

namespace {

// The site and the engine are set up once per process: the engine reads its
// flags when it starts.
class CinemaEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Shared& s = shared();
        s.site = std::make_unique<test::CinemaSite>();
        // Appended after a space, so flags already in the environment stay in force. The site must
        // exist by now to name its flags, and the profile is made only after this.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + s.site->engineFlags());
        // The handler owns a copy of the text and ignores both arguments, so each request gets the
        // same body.
        auto page = [](const char* html) {
            return [body = QByteArray(html)](const QByteArray&, const QByteArray&) {
                return test::CinemaSite::Reply{body};
            };
        };
        s.site->pages.insert("/", page(homePage));
        s.site->pages.insert("/feed", page("<title>Feed</title><p>feed</p>"));
        s.site->pages.insert("/framing", page(framingPage));
        s.site->pages.insert("/frame", page(hostileFrame));
        s.site->pages.insert("/t/1", page("<title>Title</title><p>one</p>"));
        // The screenshot test opens this with a 300 ms limit and waits for the error page.
        s.site->pages.insert("/stall", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{{}, {}, 200, true};
        });
        // Opened after /feed, this has to fail without replacing the page: the test still reads
        // the title Feed.
        s.site->pages.insert("/broken", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{{}, {}, 200, false, true};
        });
        s.site->pages.insert("/flaky", [&s](const QByteArray&, const QByteArray&) {
            test::CinemaSite::Reply reply{"<title>Back</title><p>back</p>"};
            // The comparison sees the count before it grows: 0 stalls, 1 and above answer at once.
            // The count outlives a test, so a test sets it to 0 before its first load.
            reply.stall = s.flakyCalls++ == 0;
            return reply;
        });
        // One address serves the links of all three pages; the download attribute gives each file
        // its own name.
        s.site->pages.insert("/file", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{"d8:announce0:e", "application/x-bittorrent"};
        });
        // GET and POST get the same answer, so the two follows the bridge test counts out of three
        // fetches come from the requests themselves.
        s.site->pages.insert("/api/follow", [](const QByteArray&, const QByteArray&) {
            return test::CinemaSite::Reply{"{}", "application/json"};
        });
        s.profile = std::make_unique<CinemaProfile>(s.dir.filePath(u"profile"_s));
    }
    void TearDown() override {
        // The profile goes before the site, the reverse of their making, so it never outlives the
        // server its pages load from.
        shared().profile.reset();
        shared().site.reset();
    }
};

// The initializer registers the environment before main runs the tests. GoogleTest takes ownership
// and deletes it, so nothing here may.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new CinemaEnvironment);

}  // namespace
}  // namespace vesk::test::cinema
