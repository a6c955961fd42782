// Sets up the web engine before main() makes the application object, as the
// program's own main() does.
#include <QtWebEngineQuick/QtWebEngineQuick>

namespace {

const bool engineSetUp = [] {
    QtWebEngineQuick::initialize();
    return true;
}();

}  // namespace
