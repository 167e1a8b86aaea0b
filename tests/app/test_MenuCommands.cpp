// The menu commands, driven in the real main window as a cashier would use them.

#include "app/AboutText.h"
#include "app/FMain.h"
#include "app/LoadedCredentials.h"
#include "credentials/CredentialsFile.h"
#include "platform/Application.h"
#include "tests/support/DialogAnswers.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <memory>

using A = DialogAnswers;

class MenuCommandsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TMain> main_;

    QList<SeenDialog> Run(QAction* command, QList<A::Answer> answers) {
        DialogAnswers dialogs(std::move(answers));
        command->trigger();
        return dialogs.seen;
    }

    static QByteArray FileBytes() {
        QFile file(CredentialsFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase() {
        QFile::remove(CredentialsFilePath());
        main_ = std::make_unique<TMain>();
        main_->show();
    }

    void init() {
        QDir().rmdir(CredentialsFilePath());
        QFile::remove(CredentialsFilePath());
    }

    void startsWithoutFileWithEmptyLoadedLoginAndTheTitle() {
        AwaitLoadedCredentials();
        QVERIFY(StoredUserName.isEmpty());
        QVERIFY(StoredPassword.isEmpty());
        QCOMPARE(ApplicationTitle(), QString("Kestrava Tahsilat"));
        QCOMPARE(main_->windowTitle(), QString("Kestrava Tahsilat"));
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void menuBarReadsSettingsThenAbout() {
        const QList<QAction*> bar = main_->MainMenu1->actions();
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
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, QString("Kullanıcı Adı"));
        QCOMPARE(seen[0].text, QString("Kullanıcı Mail Adresinizi Yazınız"));
        QVERIFY(!seen[0].masked);
        QVERIFY(!QFileInfo::exists(CredentialsFilePath()));
    }

    void emptyEntriesEndTheCommandSilently_data() {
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
        if (password.size() >= 4)
            QVERIFY(!FileBytes().contains(password.toUtf8()));
        // A new login takes effect at the next start only.
        QCOMPARE(StoredUserName, QString("eski@firma.example"));
        QCOMPARE(StoredPassword, QString("eski-sifre"));
        StoredUserName.clear();
        StoredPassword.clear();
    }

    void userNameWithoutAtSignIsRefusedWithAWarning() {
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
        QVERIFY(QFileInfo(CredentialsFilePath()).isDir());

        QVERIFY(QDir().rmdir(CredentialsFilePath()));
        QCOMPARE(Run(main_->K1, {A::Type("a@b.example"), A::Type("p")}).size(), 2);
        QCOMPARE(ReadCredentialsFrom(CredentialsFilePath()).userName, QString("a@b.example"));
    }

    void aboutBoxShowsTwoLinesCaptionedWithTheTitle() {
        const auto seen = Run(main_->H1, {A::Ok()});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].title, QString("Kestrava Tahsilat"));
        QCOMPARE(seen[0].icon, QString("none"));
        QCOMPARE(seen[0].buttons, 1);
        const QStringList lines = seen[0].text.split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.join('\r'), AboutText());
        QVERIFY(lines[0].contains(" - "));
        QVERIFY(lines[1].contains(" - "));
    }

    void formCreateLoadsTheSavedLogin() {
        WriteCredentialsTo(CredentialsFilePath(), "kasa@firma.example", "Şifre \"1\"");
        main_->FormCreate(main_.get());
        AwaitLoadedCredentials();
        QCOMPARE(StoredUserName, QString("kasa@firma.example"));
        QCOMPARE(StoredPassword, QString("Şifre \"1\""));
        WipeLoadedCredentials();
        QVERIFY(StoredUserName.isEmpty() && StoredPassword.isEmpty());
    }

    void aReadErrorNoPageTookIsShownAtTheEndInsteadOfEndingTheProgram() {
        // A file that exists but cannot be read, for root too.
        QVERIFY(QFile::link("/proc/self/mem", CredentialsFilePath()));
        main_->FormCreate(main_.get());
        DialogAnswers dialogs({A::Ok()});
        WipeLoadedCredentials();
        QCOMPARE(dialogs.seen.size(), 1);
        QCOMPARE(dialogs.seen[0].icon, QString("critical"));
        QCOMPARE(dialogs.seen[0].text, "Unable to read " + CredentialsFilePath());
        QVERIFY(StoredUserName.isEmpty() && StoredPassword.isEmpty());
    }

    void cleanupTestCase() { main_.reset(); }
};

QTEST_MAIN(MenuCommandsTest)
#include "test_MenuCommands.moc"
