// A share-key setup is resolved by the tunnel service on every start: a
// configuration of 200 placeholders (a large subscription) must resolve in
// well under 5 ms.
#include "base/JsonText.h"
#include "core/ForeignConfig.h"
#include "document/CoreOutbounds.h"
#include "links/ShareKey.h"

#include <benchmark/benchmark.h>

namespace {

QString twoHundred() {
    QList<quelt::ShareKey> keys;
    for (int i = 0; i < 200; ++i) {
        const QString host = QStringLiteral("n%1.provider.test").arg(i);
        QString link;
        switch (i % 4) {
            case 0:
                link =
                    QStringLiteral(
                        "vless://%1-4c2e-8a7b-6f1d2c3b4a59@%2:443?type=tcp&security="
                        "reality&sni=www.site.test&fp=chrome&pbk=%3&sid=ab&flow=xtls-rprx-vision")
                        .arg(i, 8, 10, QChar('0'))
                        .arg(host, QString(43, QChar('k')));
                break;
            case 1:
                link =
                    QStringLiteral(
                        "vmess://"
                        "%1-4c2e-8a7b-6f1d2c3b4a59@%2:443?type=ws&security=tls&path=%2Fws&host=%2")
                        .arg(i, 8, 10, QChar('0'))
                        .arg(host);
                break;
            case 2:
                link = QStringLiteral("trojan://secret%1@%2:443?type=grpc&serviceName=g&sni=%2")
                           .arg(i)
                           .arg(host);
                break;
            default:
                link = QStringLiteral("ss://YWVzLTEyOC1nY206cHc@%1:8388").arg(host);
                break;
        }
        keys.append(*quelt::ShareKey::fromParsing(link + QStringLiteral("#Node%1").arg(i)));
    }
    return quelt::ForeignConfig::build(keys);
}

// The resolution itself, on the document the service has already read.
void resolveTwoHundred(benchmark::State& state) {
    const QJsonObject config = *quelt::JsonText::object(twoHundred());
    for (auto _ : state) {
        QJsonObject document = config;
        benchmark::DoNotOptimize(vesk::tunnel::CoreOutbounds::resolve(document));
    }
}
BENCHMARK(resolveTwoHundred)->Unit(benchmark::kMillisecond);

// Text in, text out: reading and writing the document included.
void resolveTwoHundredText(benchmark::State& state) {
    const QString config = twoHundred();
    for (auto _ : state) benchmark::DoNotOptimize(vesk::tunnel::CoreOutbounds::resolve(config));
}
BENCHMARK(resolveTwoHundredText)->Unit(benchmark::kMillisecond);

}  // namespace
