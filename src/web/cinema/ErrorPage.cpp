/*
 * Builds the whole error page as one string: style, a small script, the wordmark as inline SVG, a
 * heading, a hint and the retry link. html() chooses the texts from its two arguments and splices
 * in style() and wordmark(). The page names no outside file, so it can be drawn with no network at
 * all. Nothing is kept between calls.
 */
#include "ErrorPage.h"

#include "shapes/VeskLetters.h"

using namespace Qt::StringLiterals;

namespace vesk::ErrorPage {

namespace {

// The class names here are shared with the rest of the file: "dot" with wordmark(), "tried" with
// html() and "busy" with the click script, which also relies on pointer-events:none to stop a
// second press. The body is a flex column, where margins do not collapse: the hint's 28px below
// and the -16px above ".tried" leave a gap of 12px.
QString style() {
    return u"html,body{margin:0;height:100%;background:#182B52;color:#fff;font-weight:400;font-"
           u"size:15px;"
           "line-height:22px;font-family:-apple-system,BlinkMacSystemFont,'SF Pro Text',sans-serif;"
           "-webkit-user-select:none;user-select:none;cursor:default}"
           "body{display:flex;flex-direction:column;align-items:center;justify-content:center;gap:"
           "0;"
           "background:linear-gradient(#081230 0%,#182B52 55%,#22396F 100%)}"
           "svg{width:112px;height:auto;margin-bottom:34px}"
           "svg .dot{fill:#FFC940}"
           "h1{margin:0 0 6px;font-weight:600;font-size:22px;line-height:28px;"
           "font-family:-apple-system,BlinkMacSystemFont,'SF Pro "
           "Display',sans-serif;letter-spacing:-0.2px}"
           "p{margin:0 0 28px;color:rgba(255,255,255,.66)}"
           "a{display:inline-flex;align-items:center;justify-content:center;height:44px;padding:0 "
           "26px;"
           "border-radius:999px;background:#FFC940;color:#14203F;text-decoration:none;font-weight:"
           "600;"
           "font-size:15px;line-height:1;font-family:-apple-system,BlinkMacSystemFont,sans-serif;"
           "box-shadow:0 8px 28px rgba(255,201,64,.28)}"
           "a:active{transform:scale(.97)}"
           "a.busy{opacity:.6;pointer-events:none;box-shadow:none}"
           ".tried{margin:-16px 0 24px;font-size:13px;color:rgba(255,255,255,.5)}"_s;
}

// The letter paths are asked for in a box of the Letters sizes, while the viewBox (62 by 32) and
// the two dots are written as plain numbers. A change to the box has to be carried over to them,
// or letters and dots no longer line up.
QString wordmark() {
    namespace Letters = quelt::design::VeskLetters;
    const QRectF box(0, 0, Letters::boxWidth, Letters::boxHeight);
    QString svg =
        u"<svg viewBox=\"0 0 62 32\" role=\"img\" aria-label=\"Vesk\" "
        u"xmlns=\"http://www.w3.org/2000/svg\">"
        "<g fill=\"none\" stroke=\"#fff\" stroke-width=\"4.6\" stroke-linecap=\"round\" "
        "stroke-linejoin=\"round\">"_s;
    for (const auto part : quelt::design::VeskLetter::allParts)
        svg += u"<path d=\""_s + Letters::svgPath(part, box).toHtmlEscaped() + u"\"/>"_s;
    svg +=
        u"</g><circle class=\"dot\" cx=\"27.7\" cy=\"4.3\" r=\"2.6\"/>"
        "<circle class=\"dot\" cx=\"34.8\" cy=\"4.3\" r=\"2.6\"/></svg>"_s;
    return svg;
}

}  // namespace

QString html(bool offline, std::optional<QTime> retried) {
    // The offline texts tell the user to wait, the others to try again; the retry link below is
    // there in both cases.
    const QString heading = offline ? u"Нет интернета"_s : u"Кинозал не отвечает"_s;
    const QString hint = offline ? u"Как появится — кинозал откроется сам."_s
                                 : u"Проверь интернет и попробуй ещё раз."_s;
    // The press shows at once: the link says it is trying until the window
    // loads a page again (this one, when the retry fails).
    const QString script =
        u"<script>document.addEventListener('click',function(e){var a=e.target.closest('a');"
        "if(a){a.textContent='Проверяю…';a.className='busy'}})</script>"_s;
    // The time is given as hours and minutes with leading zeros, so five past nine reads "09:05".
    // With no `retried` the string is empty and the paragraph is left out.
    const QString tried = retried ? u"<p class=\"tried\">Пробовал ещё раз в "_s +
                                        retried->toString(u"HH:mm"_s) + u" — не вышло.</p>\n"_s
                                  : QString();
    // The heading and the hint are plain text and are escaped here; `tried` already holds markup
    // and goes in as it is, since escaping it would show its tags on the page.
    return u"<!doctype html><html lang=\"ru\"><head><meta charset=\"utf-8\"><title>Vesk</title><style>"_s +
           style() + u"</style>"_s + script + u"</head><body>"_s + wordmark() + u"<h1>"_s +
           heading.toHtmlEscaped() + u"</h1>\n<p>"_s + hint.toHtmlEscaped() + u"</p>\n"_s + tried +
           u"<a href=\"vesk-retry:go\">"_s + u"Повторить"_s.toHtmlEscaped() +
           u"</a>\n</body></html>"_s;
}

}  // namespace vesk::ErrorPage
