// Backup and restore figures on a catalogue of 2,000 documents, each with an image (a real
// JPEG of about 90 KB) and a thumbnail.
//
//   Backup:   admin::backupToFile of the whole catalogue; file_MB, MB_per_s of the file written,
//             and peak_rise_MB, the rise of the process's peak resident set during the backup
//             (the peak is reset first), which stays flat as the catalogue grows.
//   Restore:  admin::restoreBackup of that file into a new database (dropped after each run).
//   Grammar:  the file read once against admin::BackupGrammar, as a restore reads it before it
//             runs anything (and once more as it runs); MB_per_s.
//
//   SideBySide: the same catalogue in a stock MariaDB server of the benchmark's own (loaded by the
//             stock `mariadb` client from our backup file), then per iteration, alternately:
//             backup_s  our backup of the embedded catalogue,
//             dump_s    `mariadb-dump --hex-blob` of the stock server's copy,
//             restore_s our restore of the backup file into the embedded server,
//             client_s  the stock `mariadb` client running the same file on the stock server;
//             backup_ratio = backup_s / dump_s, restore_ratio = restore_s / client_s;
//             dump_flush_s the time to bring the dump's file to the disk afterwards, as our
//             backup does before it takes the file's name: backup_ratio_flushed =
//             backup_s / (dump_s + dump_flush_s) compares the same safety.
//             backup_cpu_ratio and restore_cpu_ratio compare processor time: this process (the
//             embedded server runs in it) against the stock client program plus the stock server.
//
// Run: ninja -C build bench_backup && ./build/bench/bench_backup
#include "PrivateServer.h"
#include "ProcessMemory.h"
#include "TestEnv.h"

#include "admin/Backup.h"
#include "admin/BackupGrammar.h"
#include "admin/Restore.h"
#include "Synthetic.h"
#include "store/Connection.h"
#include "store/Error.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kDocuments = 2000;

QByteArray jpegOf(int w, int h, quint32 seed, int quality)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = 0xFF000000u | (quint32((x + y + seed) & 0xFF) << 16) | (random.generate() & 0x3F3F);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

struct Catalogue
{
    QString database = QStringLiteral("bench_backup");
    QTemporaryDir dir;
    QString file;
    qint64 imageBytes = 0;

    Catalogue()
    {
        testenv::createCatalogue(database);
        auto c = testenv::connect(database);
        synthetic::fillDocuments(*c, kDocuments);
        QList<QByteArray> images, thumbs;
        for (int i = 0; i < 16; ++i) {
            images << jpegOf(400, 300, quint32(i + 1), 90);
            thumbs << jpegOf(120, 90, quint32(i + 101), 75);
        }
        store::Result ids = c->query(QStringLiteral("SELECT id FROM documents ORDER BY id"));
        int n = 0;
        while (ids.next()) {
            const QByteArray &image = images[n % images.size()];
            c->executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                            {ids.integer(0), image, thumbs[n % thumbs.size()]});
            imageBytes += image.size();
            ++n;
        }
        file = dir.filePath(QStringLiteral("backup.sql"));
    }

    store::ConnectionParams params() const
    {
        store::ConnectionParams p;
        p.host = QStringLiteral("localhost");
        p.user = QStringLiteral("root");
        p.database = database;
        return p;
    }
};

Catalogue &catalogue()
{
    static Catalogue c;
    return c;
}

void Backup(benchmark::State &state)
{
    Catalogue &c = catalogue();
    long rise = 0;
    for (auto _ : state) {
        benchenv::resetPeak();
        const long before = benchenv::statusKb("VmRSS:");
        admin::backupToFile(c.params(), c.file);
        rise = std::max(rise, benchenv::statusKb("VmHWM:") - before);
    }
    const double mb = double(QFileInfo(c.file).size()) / (1024 * 1024);
    state.counters["file_MB"] = mb;
    state.counters["image_MB"] = double(c.imageBytes) / (1024 * 1024);
    state.counters["MB_per_s"] = benchmark::Counter(mb * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rise_MB"] = double(rise) / 1024;
}
BENCHMARK(Backup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Restore(benchmark::State &state)
{
    Catalogue &c = catalogue();
    if (!QFile::exists(c.file))
        admin::backupToFile(c.params(), c.file);
    auto server = testenv::connect(QString());
    for (auto _ : state) {
        const QString name = admin::restoreBackup(c.params(), c.file);
        state.PauseTiming();
        server->execute(QStringLiteral("DROP DATABASE ") + store::Connection::quoteIdentifier(name));
        state.ResumeTiming();
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(QFileInfo(c.file).size()) / (1024 * 1024)
                                                        * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(Restore)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void Grammar(benchmark::State &state)
{
    Catalogue &c = catalogue();
    if (!QFile::exists(c.file))
        admin::backupToFile(c.params(), c.file);
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        QFile file(c.file);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read the backup");
        admin::BackupGrammar grammar;
        for (qint64 n; (n = file.read(chunk.data(), chunk.size())) > 0;)
            grammar.feed(QByteArrayView(chunk.constData(), n));
        grammar.finish();
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(QFileInfo(c.file).size()) / (1024 * 1024)
                                                        * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(Grammar)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Our backup reaches the disk before it takes the file's name; the stock dump leaves its file to
// the page cache. This is what the dump's file costs to be as safe.
void flushToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || ::fdatasync(file.handle()) != 0)
        throw Error(QStringLiteral("cannot flush ") + path);
}

// Runs a stock client program (mariadb, mariadb-dump) as the server's administrator, its input
// and output from and to the given files (empty: none).
void runClient(const testenv::PrivateServer &server, const QString &program, const QStringList &arguments,
               const QString &input = QString(), const QString &output = QString())
{
    QProcess client;
    if (!input.isEmpty())
        client.setStandardInputFile(input);
    if (!output.isEmpty())
        client.setStandardOutputFile(output);
    client.start(program, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + server.socket(),
                                      QStringLiteral("--user=root")}
                              + arguments);
    if (!client.waitForFinished(-1) || client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        throw Error(program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(client.readAllStandardError()));
}

double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <typename Work>
double secondsOf(Work &&work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return double(clock.nsecsElapsed()) / 1e9;
}

void SideBySide(benchmark::State &state)
{
    Catalogue &c = catalogue();
    if (!QFile::exists(c.file))
        admin::backupToFile(c.params(), c.file);
    // The stock server with the embedded server's storage options, so the two compare like for like.
    testenv::PrivateServer::Options options;
    options.maxAllowedPacket = QStringLiteral("32M");
    options.serverArguments = {QStringLiteral("--skip-innodb"), QStringLiteral("--default-storage-engine=Aria"),
                               QStringLiteral("--aria-pagecache-buffer-size=32M")};
    const testenv::PrivateServer stock(options);
    const QString mariadb = QStringLiteral("mariadb");
    const auto createDatabase = [&](const QString &name) {
        runClient(stock, mariadb, {QStringLiteral("-e"), QStringLiteral("CREATE DATABASE `%1` CHARACTER SET cp1251").arg(name)});
    };
    createDatabase(c.database);
    runClient(stock, mariadb, {c.database}, c.file);
    const QString dumpFile = c.dir.filePath(QStringLiteral("dump.sql"));
    const QString ourFile = c.dir.filePath(QStringLiteral("ours.sql"));
    auto embedded = testenv::connect(QString());

    double backup = 0, dump = 0, dumpFlush = 0, restore = 0, client = 0;
    double backupCpu = 0, dumpCpu = 0, restoreCpu = 0, clientCpu = 0;
    // Processor time of our side (this process, the embedded server in it) and of the stock side
    // (the client program and the server), which a busy machine's other work disturbs far less
    // than the clock: there a pipeline of two processes gets more of the processors than one.
    const auto ourCpu = [&](double &total, auto &&work) {
        const double start = cpuSecondsOf(RUSAGE_SELF);
        work();
        total += cpuSecondsOf(RUSAGE_SELF) - start;
    };
    const auto stockCpu = [&](double &total, auto &&work) {
        const double start = cpuSecondsOf(RUSAGE_CHILDREN) + stock.cpuSeconds();
        work();
        total += cpuSecondsOf(RUSAGE_CHILDREN) + stock.cpuSeconds() - start;
    };
    int round = 0;
    for (auto _ : state) {
        const auto ourBackup = [&] {
            ourCpu(backupCpu, [&] { backup += secondsOf([&] { admin::backupToFile(c.params(), ourFile); }); });
        };
        const auto stockDump = [&] {
            stockCpu(dumpCpu, [&] {
                dump += secondsOf([&] {
                    runClient(stock, QStringLiteral("mariadb-dump"), {QStringLiteral("--hex-blob"), c.database}, QString(),
                                    dumpFile);
                });
            });
            dumpFlush += secondsOf([&] { flushToDisk(dumpFile); });
        };
        const auto ourRestore = [&] {
            QString name;
            ourCpu(restoreCpu, [&] { restore += secondsOf([&] { name = admin::restoreBackup(c.params(), c.file); }); });
            embedded->execute(QStringLiteral("DROP DATABASE ") + store::Connection::quoteIdentifier(name));
        };
        const auto stockRestore = [&] {
            const QString name = QStringLiteral("restored_%1").arg(round);
            createDatabase(name);
            stockCpu(clientCpu, [&] { client += secondsOf([&] { runClient(stock, mariadb, {name}, c.file); }); });
            runClient(stock, mariadb, {QStringLiteral("-e"), QStringLiteral("DROP DATABASE `%1`").arg(name)});
        };
        // Each pair in both orders over the iterations, so neither always runs on a warmer cache.
        if (round % 2 == 0) {
            ourBackup(), stockDump(), ourRestore(), stockRestore();
        } else {
            stockDump(), ourBackup(), stockRestore(), ourRestore();
        }
        ++round;
    }
    state.counters["backup_s"] = backup;
    state.counters["dump_s"] = dump;
    state.counters["restore_s"] = restore;
    state.counters["client_s"] = client;
    state.counters["dump_flush_s"] = dumpFlush;
    state.counters["backup_ratio"] = dump > 0 ? backup / dump : 0;
    state.counters["backup_ratio_flushed"] = dump + dumpFlush > 0 ? backup / (dump + dumpFlush) : 0;
    state.counters["restore_ratio"] = client > 0 ? restore / client : 0;
    state.counters["backup_cpu_ratio"] = dumpCpu > 0 ? backupCpu / dumpCpu : 0;
    state.counters["restore_cpu_ratio"] = clientCpu > 0 ? restoreCpu / clientCpu : 0;
    state.counters["file_MB"] = double(QFileInfo(c.file).size()) / (1024 * 1024);
    state.counters["dump_MB"] = double(QFileInfo(dumpFile).size()) / (1024 * 1024);
}
BENCHMARK(SideBySide)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

} // namespace
