// The menu commands, driven in the real main window as a cashier would use them.

#include "app/AboutText.h"
#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "credentials/CredentialsFile.h"
#include "sealing/DataProtectionTesting.h"
#include "tests/support/DialogAnswers.h"
#include "tests/support/StoppedProcess.h"
#include "ui/Application.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QtTest>
#include <memory>

using A = DialogAnswers;

namespace {

// The process that owns the Secret Service on the session's bus; 0 when none does.
pid_t SecretServicePid() {
    QProcess dbus;
    dbus.start("dbus-send", {"--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
                             "/", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                             "string:org.freedesktop.secrets"});
    dbus.waitForFinished(10000);
    const QList<QByteArray> words = dbus.readAllStandardOutput().simplified().split(' ');
    // The literal reply reads like "uint32 1234", which gives two words and the result 1234. A
    // failed call leaves standard output without such a pair, so the result is 0.
    return words.size() == 2 && words[0] == "uint32" ? words[1].toInt() : 0;
}

} // namespace

// One TMain serves all the tests, from initTestCase to cleanupTestCase, while init clears the
// credentials path before each of them. The window and the globals StoredUserName and
// StoredPassword carry over from test to test, so a test that sets the globals empties them again.
class MenuCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TMain> main_;

    // Runs a command to its end: a save it starts goes on after the command has returned, and
    // the box that follows it is answered too.
    QList<SeenDialog> Run(QAction* command, QList<A::Answer> answers) {
        // Has to outlive the wait below: a box that opens after trigger() has returned is answered
        // and recorded by this same object.
        DialogAnswers dialogs(std::move(answers));
        command->trigger();
        // A save that never ends shows in what the caller checks next: the boxes seen.
        static_cast<void>(QTest::qWaitFor([this] { return SaveEnded(); }, 30000));
        return dialogs.seen;
    }

    // A save has ended when K1 is enabled again and the notice is hidden or was never made. A
    // command that ends before any save meets this at once, so Run does not wait for it.
    bool SaveEnded() const {
        return main_->K1->isEnabled() && !(SaveNotice() && SaveNotice()->isVisible());
    }
    // Null as long as the window has no label of that name, so callers test the pointer first.
    QLabel* SaveNotice() const { return main_->findChild<QLabel*>("SaveNotice"); }

    // Empty both for a missing file and for one that cannot be opened.
    static QByteArray FileBytes() {
        QFile file(CredentialsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        // Has to come before TMain is built: init also clears the path, but runs only after this
        // function, too late for a first test that expects an empty login.
        QFile::remove(CredentialsFilePath());
        main_ = std::make_unique<TMain>();
        main_->show();
    }

    void init() {
        // A test that stops early can leave a folder or a link at this path. rmdir takes away the
        // empty folder, remove takes a file or the link itself, and the call that finds nothing of
        // its kind simply fails.
        QDir().rmdir(CredentialsFilePath());
        QFile::remove(CredentialsFilePath());
    }

    void startsWithoutFileWithEmptyLoadedLoginAndTheTitle() {
        // The globals are compared only after this wait, so that the test does not read them while
        // the login is still being loaded.
        AwaitLoadedCredentials();
        QVERIFY(StoredUserName.isEmpty());
        QVERIFY(StoredPassword.isEmpty());
        QCOMPARE(ApplicationTitle(), QString("Kestrava Tahsilat"));
        QCOMPARE(main_->windowTitle(), QString("Kestrava Tahsilat"));
        // Starting the program must not create the file by itself.
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void menuBarReadsSettingsThenAbout() {
        const QList<QAction*> bar = main_->MainMenu1->actions();
        // The size comes first because a failed QCOMPARE leaves the test, so the indexing below
        // never runs past the end of a shorter list.
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0]->text(), QString("Ayarlar"));
        QVERIFY(bar[0]->menu());
        QCOMPARE(bar[0]->menu()->actions().size(), 1);
        QCOMPARE(bar[0]->menu()->actions()[0]->text(), QString("Kullanıcı Bilgileri"));
        QCOMPARE(bar[1]->text(), QString("Hakkında"));
        QVERIFY(!bar[1]->menu());
    }

    void cancelInFirstDialogAsksNothingMoreAndSavesNothing() {
        const auto seen = Run(main_->K1, {A::Cancel()});
        // One dialog seen means that the password was not asked for after the cancel.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, QString("Kullanıcı Adı"));
        QCOMPARE(seen[0].text, QString("Kullanıcı Mail Adresinizi Yazınız"));
        QVERIFY(!seen[0].masked);
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void emptyEntriesEndTheCommandSilently_data() {
        // The second column counts the dialogs up to and including the one that ends the command:
        // an empty user name stops it after 1, an empty or cancelled password after 2. A warning
        // box would raise the count and fail the row.
        QTest::addColumn<QList<A::Answer>>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::newRow("empty user name") << QList<A::Answer>{A::Type("")} << 1;
        QTest::newRow("empty password")
            << QList<A::Answer>{A::Type("a@b.example"), A::Type("")} << 2;
        QTest::newRow("cancelled password")
            << QList<A::Answer>{A::Type("a@b.example"), A::Cancel()} << 2;
    }
    void emptyEntriesEndTheCommandSilently() {
        QFETCH(QList<A::Answer>, answers);
        QFETCH(int, dialogs);
        QCOMPARE(Run(main_->K1, answers).size(), dialogs);
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void savesTheLoginAsTypedWithThePasswordSealed_data() {
        // The rows mark the edges of what is accepted: a lone "@" passes as a mail address, a
        // password of three spaces is neither empty nor trimmed, and letters outside ASCII come
        // back unchanged.
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::newRow("ordinary") << "kasa@firma.example"
                                  << "Gizli-123";
        QTest::newRow("only an at sign") << "@"
                                         << "p";
        QTest::newRow("password of spaces") << "kasa@firma.example"
                                            << "   ";
        QTest::newRow("Turkish letters") << "şule@firma.example"
                                         << "Şifre-ığüşöçİ";
    }
    void savesTheLoginAsTypedWithThePasswordSealed() {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        // Values unlike the typed ones, so that a save which also replaced the login in memory
        // would show in the last two comparisons.
        StoredUserName = "eski@firma.example";
        StoredPassword = "eski-sifre";

        const auto seen = Run(main_->K1, {A::Type(userName), A::Type(password)});

        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].title, QString("Şifre"));
        QCOMPARE(seen[1].text, QString("Şifrenizi Yazınız"));
        QVERIFY(seen[1].masked);
        const StoredCredentials saved = ReadCredentialsFrom(CredentialsFilePath());
        QVERIFY(saved.present);
        QCOMPARE(saved.userName, userName);
        QCOMPARE(saved.password, password);
        // A very short password such as "p" could turn up in the file's other bytes by chance, so
        // the search is made only from 4 characters up; the row of three spaces is left out too.
        if (password.size() >= 4)
            QVERIFY(!FileBytes().contains(password.toUtf8()));
        // A new login takes effect at the next start only.
        QCOMPARE(StoredUserName, QString("eski@firma.example"));
        QCOMPARE(StoredPassword, QString("eski-sifre"));
        // The globals outlast this row, so the made-up login is cleared for what runs next.
        StoredUserName.clear();
        StoredPassword.clear();
    }

    void userNameWithoutAtSignIsRefusedWithAWarning() {
        // The user name is checked only after both entries are made, so the warning is the third
        // box, not the second.
        const auto seen = Run(main_->K1, {A::Type("kasa"), A::Type("Gizli-123"), A::Ok()});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].className, QString("QMessageBox"));
        QCOMPARE(seen[2].title, QString("Hata"));
        QCOMPARE(seen[2].text, QString("Kullanıcı adı yanlış. Mail adresi giriniz."));
        QCOMPARE(seen[2].icon, QString("warning"));
        QCOMPARE(seen[2].buttons, 1);
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void refusedWriteIsShownByTheErrorDialogAndTheProgramGoesOn() {
        // A folder where the file should be refuses the write, for root too.
        QVERIFY(QDir().mkdir(CredentialsFilePath()));
        const auto seen = Run(main_->K1, {A::Type("a@b.example"), A::Type("p"), A::Ok()});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].title, QString("Kestrava Tahsilat"));
        QCOMPARE(seen[2].icon, QString("critical"));
        QCOMPARE(seen[2].text, "Unable to write to " + CredentialsFilePath());
        // The failed save must leave what stood at the path as it was.
        QVERIFY(QFileInfo(CredentialsFilePath()).isDir());

        QVERIFY(QDir().rmdir(CredentialsFilePath()));
        // Two boxes, with no error box as a third, show that the same window can save again once
        // the path is free.
        QCOMPARE(Run(main_->K1, {A::Type("a@b.example"), A::Type("p")}).size(), 2);
        QCOMPARE(ReadCredentialsFrom(CredentialsFilePath()).userName, QString("a@b.example"));
    }

    void aSaveWaitingForTheKeyringLeavesTheWindowAnsweringThenShowsItsError() {
        // Written while the keyring still answers. It gives the failing save an older login that
        // it could spoil; the bytes kept here are compared after the error.
        WriteCredentialsTo(CredentialsFilePath(), "eski@firma.example", "eski-sifre");
        const QByteArray before = FileBytes();
        // As a new process would, the save asks the keyring for the key.
        ForgetSealingKey();
        // A stopped process, unlike a killed one, keeps its name on the bus but answers nothing,
        // so the save runs into its time bound instead of finding no keyring.
        StoppedProcess daemon(SecretServicePid());
        QVERIFY(daemon.Stopped());

        {
            // Run is not used here, as it would wait for the save to end, while the checks below
            // need it still pending. The inner block ends this object before the next one takes
            // over the answering.
            DialogAnswers entries({A::Type("yeni@firma.example"), A::Type("yeni-sifre")});
            main_->K1->trigger();
            QCOMPARE(entries.seen.size(), 2);
        }
        // The command has come back with the save still waiting for the keyring: the window
        // says so, starts no second save, and opens the About box.
        QVERIFY(SaveNotice() && SaveNotice()->isVisible());
        QCOMPARE(SaveNotice()->text(), QString("Kullanıcı bilgileri kaydediliyor…"));
        QVERIFY(!main_->K1->isEnabled());
        {
            DialogAnswers second({});
            // A disabled QAction does not emit triggered, so no dialog is expected and no answer
            // is prepared.
            main_->K1->trigger();
            QCOMPARE(second.seen.size(), 0);
        }
        {
            DialogAnswers about({A::Ok()});
            main_->H1->trigger();
            QCOMPARE(about.seen.size(), 1);
            QCOMPARE(about.seen[0].icon, QString("none"));
        }
        // Shows that the checks above really ran during the save, and that opening and closing the
        // About box did not end it.
        QVERIFY(!SaveEnded());

        // After the keyring's bound, the error box, as any handler's error is shown.
        {
            DialogAnswers result({A::Ok()});
            // The wait runs the event loop, in which the box opens and is answered.
            // SecretServiceBound is 5000 ms, so 30 s leaves ample room on a slow machine.
            QTRY_COMPARE_WITH_TIMEOUT(result.seen.size(), 1, 30000);
            QCOMPARE(result.seen[0].title, QString("Kestrava Tahsilat"));
            QCOMPARE(result.seen[0].icon, QString("critical"));
            QCOMPARE(result.seen[0].buttons, 1);
            // The 5 seconds named here match SecretServiceBound; a change to that bound has to be
            // checked against this text.
            QCOMPARE(result.seen[0].text,
                     QString("Anahtarlık 5 saniye içinde yanıt vermedi: şifre saklanamadı. Oturum "
                             "anahtarlığını denetleyip yeniden deneyin."));
        }
        // Polled, since the box can be seen and answered before K1 is enabled again and the notice
        // is gone.
        QTRY_VERIFY(SaveEnded());
        QCOMPARE(FileBytes(), before);

        // With the keyring back, the next save goes through.
        daemon.Continue();
        QCOMPARE(Run(main_->K1, {A::Type("yeni@firma.example"), A::Type("yeni-sifre")}).size(), 2);
        const StoredCredentials saved = ReadCredentialsFrom(CredentialsFilePath());
        QCOMPARE(saved.userName, QString("yeni@firma.example"));
        QCOMPARE(saved.password, QString("yeni-sifre"));
    }

    void aboutBoxShowsTwoLinesCaptionedWithTheTitle() {
        const auto seen = Run(main_->H1, {A::Ok()});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, QString("Kestrava Tahsilat"));
        QCOMPARE(seen[0].icon, QString("none"));
        QCOMPARE(seen[0].buttons, 1);
        const QStringList lines = seen[0].text.split('\n');
        QCOMPARE(lines.size(), 2);
        // AboutText() parts its two lines with a carriage return, while the box shows a line feed;
        // joining the split lines with '\r' makes the two comparable.
        QCOMPARE(lines.join('\r'), AboutText());
        QVERIFY(lines[0].contains(" - "));
        QVERIFY(lines[1].contains(" - "));
    }

    void formCreateLoadsTheSavedLogin() {
        WriteCredentialsTo(CredentialsFilePath(), "kasa@firma.example", "Şifre \"1\"");
        // Runs the handler again on the window already open, now with a file to load; the quotes
        // and Turkish letters in the password must come back exactly.
        main_->FormCreate(main_.get());
        AwaitLoadedCredentials();
        QCOMPARE(StoredUserName, QString("kasa@firma.example"));
        QCOMPARE(StoredPassword, QString("Şifre \"1\""));
        // Empties both globals, which also gives the next test its clean start.
        WipeLoadedCredentials();
        QVERIFY(StoredUserName.isEmpty() && StoredPassword.isEmpty());
    }

    void aReadErrorNoPageTookIsShownAtTheEndInsteadOfEndingTheProgram() {
        // A file that exists but cannot be read, for root too.
        QVERIFY(QFile::link("/proc/self/mem", CredentialsFilePath()));
        // AwaitLoadedCredentials is left out on purpose: the read error then stays untaken until
        // WipeLoadedCredentials, which has to show it in one box and still leave the login empty.
        main_->FormCreate(main_.get());
        DialogAnswers dialogs({A::Ok()});
        WipeLoadedCredentials();
        QCOMPARE(dialogs.seen.size(), 1);
        QCOMPARE(dialogs.seen[0].icon, QString("critical"));
        QCOMPARE(dialogs.seen[0].text, "Unable to read " + CredentialsFilePath());
        QVERIFY(StoredUserName.isEmpty() && StoredPassword.isEmpty());
    }

    // Destroys the window while the application object still exists.
    void cleanupTestCase() { main_.reset(); }
};

QTEST_MAIN(MenuCommandsTest)
#include "test_MenuCommands.moc"
