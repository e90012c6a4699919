// Every fuzz entry function, built with the normal compiler, runs over its stored corpus, so an input
// that once broke something keeps being tried.
#include "../../fuzz/FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTest>

extern const char *VelkFuzzCurrentInput;

class TestFuzzReplay : public QObject
{
    Q_OBJECT
private slots:
    void everyTargetHasItsCorpus();
    void replay_data();
    void replay();
};

namespace {
QDir CorpusDir(const QString &name)
{
    return QDir(QStringLiteral(VELK_SOURCE_DIR "/fuzz/corpus/") + name);
}
} // namespace

void TestFuzzReplay::everyTargetHasItsCorpus()
{
    QDir fuzzDir(QStringLiteral(VELK_SOURCE_DIR "/fuzz"));
    const QStringList sources = fuzzDir.entryList({QStringLiteral("fuzz_*.cpp")}, QDir::Files);
    // The count of fuzz_*.cpp sources must equal the registered entries, so a source whose entry
    // is not registered fails here even though the loop below checks only registered names.
    QCOMPARE(int(VelkFuzzEntries().size()), int(sources.size()));
    for (const VelkFuzzEntry &entry : VelkFuzzEntries()) {
        const QString name = QString::fromLatin1(entry.name);
        QVERIFY2(sources.contains(QStringLiteral("fuzz_") + name + QStringLiteral(".cpp")), entry.name);
        // An entry named x needs fuzz_x.cpp and at least one file in corpus/x; an empty corpus
        // would make its replay row pass without running anything.
        QVERIFY2(!CorpusDir(name).entryList(QDir::Files).isEmpty(), entry.name);
    }
}

void TestFuzzReplay::replay_data()
{
    QTest::addColumn<int>("entry");
    for (std::size_t i = 0; i < VelkFuzzEntries().size(); ++i)
        QTest::newRow(VelkFuzzEntries()[i].name) << int(i);
}

void TestFuzzReplay::replay()
{
    QFETCH(int, entry);
    const VelkFuzzEntry &target = VelkFuzzEntries()[std::size_t(entry)];
    const QDir dir = CorpusDir(QString::fromLatin1(target.name));
    // Sorting by name keeps the replay order the same on every run.
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        // The byte array must outlive the run call because the global holds its raw pointer;
        // resetting it to null afterwards keeps that pointer from outliving this iteration.
        const QByteArray path = info.filePath().toLocal8Bit();
        VelkFuzzCurrentInput = path.constData(); // named by a failed check
        target.run(reinterpret_cast<const std::uint8_t *>(input.constData()), std::size_t(input.size()));
        VelkFuzzCurrentInput = nullptr;
    }
}

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
