/*
 * Decodes named PNG pictures on a small thread pool and caches the finished lists. A request looks
 * in the cache under the lock first: a hit comes back as an already finished future, a miss
 * becomes a pool task that decodes and then stores its list if it is complete. Callers handle both
 * cases alike, through the future.
 */
#include "sky/SkyArt.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QImageReader>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <mutex>

namespace quelt::design::SkyArt {

namespace {

QStringList numbered(const QString& suffix) {
    QStringList names;
    for (int i = 0; i < 5; ++i) names << QStringLiteral("sky-cloud-%1%2").arg(i).arg(suffix);
    return names;
}

// Guards cache(), which the callers of images and the pool's threads both use. It is not held
// while decoding, so a slow picture does not block a lookup.
std::mutex cacheLock;
QHash<QString, QList<QImage>>& cache() {
    static QHash<QString, QList<QImage>> entries;
    return entries;
}
// Counts runs of decode, not pictures; atomic because two pool threads may raise it at once.
std::atomic<int> decodeCount{0};

// A finished future of a list (makeReadyFuture would read a list as many
// results).
QFuture<QList<QImage>> ready(const QList<QImage>& pictures) {
    QPromise<QList<QImage>> promise;
    promise.start();
    promise.addResult(pictures);
    promise.finish();
    return promise.future();
}

QList<QImage> decode(const QStringList& names, const QString& from) {
    ++decodeCount;
    QList<QImage> out;
    for (const QString& name : names) {
        QImageReader reader(QDir(from).filePath(name + QStringLiteral(".png")), "png");
        QImage picture = reader.read();
        // A skipped picture shifts the later ones down an index, and the shorter list is how
        // images recognises a failure.
        if (picture.isNull()) continue;
        out.append(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return out;
}

}  // namespace

const QStringList& cloudNames() {
    static const QStringList names = numbered(QString());
    return names;
}

const QStringList& dawnCloudNames() {
    static const QStringList names = numbered(QStringLiteral("-dawn"));
    return names;
}

const QStringList& auroraNames() {
    static const QStringList names{QStringLiteral("sky-aurora-0"), QStringLiteral("sky-aurora-1")};
    return names;
}

QThreadPool& pool() {
    // Built once and not deleted, so the post routine still finds a valid pool. Its lambda runs at
    // shutdown, long after this static has been set.
    static QThreadPool* shared = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setObjectName(QStringLiteral("sky"));
        // Decoding reads the module's resources and the cache: like Qt's own
        // pool, this one finishes its work when the application ends, before
        // statics and resources go away under a running decode.
        qAddPostRoutine([] { pool().waitForDone(); });
        return p;
    }();
    return *shared;
}

QFuture<QList<QImage>> images(const QStringList& names, const QString& from) {
    // The folder and the order of names are part of the key: the same names in another order make
    // a separate entry, as the result's order follows them.
    const QString key = from + QLatin1Char('|') + names.join(QLatin1Char(','));
    {
        std::lock_guard guard(cacheLock);
        const auto hit = cache().constFind(key);
        if (hit != cache().constEnd()) return ready(*hit);
    }
    const qsizetype wanted = names.size();
    return QtConcurrent::run(&pool(), [names, from, key, wanted] {
        QList<QImage> pictures = decode(names, from);
        if (pictures.size() == wanted) {
            std::lock_guard guard(cacheLock);
            cache().insert(key, pictures);
        }
        return pictures;
    });
}

int decodings() {
    return decodeCount;
}

}  // namespace quelt::design::SkyArt
