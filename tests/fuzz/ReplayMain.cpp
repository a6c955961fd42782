// Replays every file of a corpus folder through one fuzz target's entry
// point, so the normal build checks the saved inputs (and the sanitizer build
// catches what they trigger) without libFuzzer. One program holds every
// target: `fuzz_replay NAME CORPUS_DIR`.
#include "FuzzTargets.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TARGET CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const FuzzTarget* target = nullptr;
    for (std::size_t i = 0; i < fuzzTargetCount; ++i)
        if (std::strcmp(fuzzTargets[i].name, argv[1]) == 0) target = &fuzzTargets[i];
    if (!target) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    int count = 0;
    QDirIterator it(QString::fromLocal8Bit(argv[2]), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        const QByteArray data = file.readAll();
        target->run(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        ++count;
    }
    std::printf("replayed %d inputs\n", count);
    return count > 0 ? 0 : 1;
}
