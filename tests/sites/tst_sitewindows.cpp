// The site and tank windows as a user meets them: the tank panel and its cards, typing limits, the save
// paths of the detail windows against the reference server, the search window and the structure windows.
// With VELK_SHOT_DIR set, every window is also saved there as a PNG.
#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/T360PictureButton.h"
#include "forecast/ForecastRule.h"
#include "forecast/TForecastBook.h"
#include "net/ServerAddress.h"
#include "platform/Settings.h"
#include "session/Session.h"
#include "sites/SitesFixture.h"
#include "sites/TInstrumentReplaceFlow.h"
#include "sites/TNewSiteFlow.h"
#include "sites/TTankMoveFlow.h"
#include "sites/ui/SiteUi.h"
#include "sites/ui/TManageTankList.h"
#include "sites/ui/TfrmChangeInstrument.h"
#include "sites/ui/TfrmConstructionDatails.h"
#include "sites/ui/TfrmGpsDetails.h"
#include "sites/ui/TfrmMoveConstruction.h"
#include "sites/ui/TfrmNewConstruction.h"
#include "sites/ui/TfrmSearchTankName.h"
#include "sites/ui/TfrmShowTank.h"
#include "support/ScriptedPeer.h"
#include "support/TestSupport.h"
#include "support/WireBytes.h"
#include "users/TRoleManage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
struct Shown
{
    // The first message line of a window that has two lines, copied from TShownBox::Text.
    QString content;
    // The second, detail line of that window, from TShownBox::Second, where the refusals name the
    // rule that failed.
    QString second;
};

// Answers every message window and question with `answer` (unless an answer is queued) and records
// what they said: message windows, notices and Yes/No questions apart.
class MessageRecorder
{
public:
    // TTestBoxes takes only a yes/no flag: mrOk becomes true and every other code, mrCancel
    // included, becomes false, so only those two outcomes can be told apart.
    explicit MessageRecorder(int answer = TfrmShowMessage::mrOk) : boxes(answer == TfrmShowMessage::mrOk) {}
    // Keeps only the boxes with OwnDialog set, the two-line message windows, in the order they
    // came. Notices and questions are left to Only.
    QList<Shown> shown() const
    {
        QList<Shown> out;
        for (const TShownBox &box : boxes.Shown())
            if (box.OwnDialog)
                out.append({box.Text, box.Second});
        return out;
    }
    // The same windows as shown(), reduced to their first lines, for checks that ignore the second
    // line.
    QStringList contents() const
    {
        QStringList out;
        for (const Shown &s : shown())
            out << s.content;
        return out;
    }
    // Notices are non-OwnDialog boxes with one OK button, questions non-OwnDialog Yes/No boxes; a
    // box with other buttons lands in neither list.
    QStringList notices() const { return Only(TBoxButtons::Ok); }
    QStringList questions() const { return Only(TBoxButtons::YesNo); }
    // Public so a test can queue one answer that differs from the default, as Answer(false) does
    // before a question that should be declined.
    TTestBoxes boxes;

private:
    // Filters on both OwnDialog being unset and an exact button set, keeping only each box's first
    // line.
    QStringList Only(TBoxButtons buttons) const
    {
        QStringList out;
        for (const TShownBox &box : boxes.Shown())
            if (!box.OwnDialog && box.Buttons == buttons)
                out << box.Text;
        return out;
    }
};

// Does nothing unless VELK_SHOT_DIR is set, so runs without it never touch the disk. A failed save
// marks the running test failed, but QVERIFY only returns from Shot itself.
void Shot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VELK_SHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Types text key by key, as a keyboard (or an input method committing per key) would.
void Type(QWidget *w, const QString &text)
{
    // Each character goes out as its own press and release with Qt::Key_unknown and the character
    // as text, so the widget's per-key length check runs once for every character.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Replaces all roles with a single role numbered 1 and makes it current. Its name is what the
// refusal notice quotes, as in "『调度员』" in cardActions.
void SetRole(const QString &permissions)
{
    TRoleManage &roles = RoleManage();
    roles.Clear();
    STRoleManage r{};
    r.roleNumber = 1;
    // This name appears verbatim in the permission-denied text that cardActions expects.
    SetText(r.roleName, QStringLiteral("调度员"));
    SetText(r.permissions, permissions);
    roles.AddRole(r);
    roles.SetCurrentRole(1);
}

// Linear search over the tree's site nodes that compares trimmed stored names, so a name stored
// with a trailing blank still matches. Returns the first hit, or nullptr when none matches.
QStandardItem *SiteNodeNamed(TTreeManage &tree, const QString &name)
{
    for (const auto &[id, node] : tree.SiteNodes()) {
        if (GetTrimmed(TTreeManage::NodeData(node)->Site->siteName) == name)
            return node;
    }
    return nullptr;
}
} // namespace

// m_server is started once in initTestCase and shared by every test that builds a ServerTree from
// it. The HandTree tests run against their own listener instead.
class TestSiteWindows : public QObject
{
    Q_OBJECT
    StationServerProcess m_server;

private slots:
    void initTestCase();
    void tankPanel_data();
    void tankPanel();
    void cardActions_data();
    void cardActions();
    void replacedCardFollowsTheNewInstrument();
    void typingLimits_data();
    void typingLimits();
    void siteDetailsSave();
    void tankDetailsSave();
    void siteDetailsRefusals_data();
    void siteDetailsRefusals();
    void tankDetailsRefusals_data();
    void tankDetailsRefusals();
    void searchWindow();
    void newSiteRetryAfterLostAnswer();
    void structureWindows();
};

// If any step here fails, QtTest runs none of the test functions.
void TestSiteWindows::initTestCase()
{
    // Keeps the close-on-hit setting that searchWindow reads and writes apart from the real
    // settings.
    velktest::IsolateSettings();
    // Station 10001 is what the curve row of cardActions expects and what the site-list request in
    // newSiteRetryAfterLostAnswer is built from.
    LoginInfo().StationId = QStringLiteral("10001");
    QVERIFY(StartDemoServer(m_server));
}

// Height 260 is the one-row panel (up to five cards). Six and ten tanks both take two rows and
// 480.
void TestSiteWindows::tankPanel_data()
{
    QTest::addColumn<int>("tanks");
    QTest::addColumn<int>("height");
    QTest::newRow("5") << 5 << 260;
    QTest::newRow("6") << 6 << 480;
    QTest::newRow("10") << 10 << 480;
}

// Builds one site's tanks plus a tank on another site. The card count must equal the data row,
// which shows that only the chosen site's tanks become cards.
void TestSiteWindows::tankPanel()
{
    QFETCH(int, tanks);
    QFETCH(int, height);
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    // The trailing blank is kept on purpose; the caption must show the name exactly as stored.
    t.site(1, 1001, QStringLiteral("鄞州万达工地 "));
    t.site(2, 1002, QStringLiteral("海曙天一工地"));
    // Tank 200001 sits on site 1002, so it must not get a card in site 1001's panel.
    t.tank(QStringLiteral("200001"), QStringLiteral("别处的罐"), 1002, QStringLiteral("7000"));
    // IDs run 100010, 100011, … and weights 5000, then 8000 + i·4000 (12000, 16000, …). The fifth
    // argument is 600 for the first tank and 10 for the rest, and 5 later gives a time of Now
    // minus five seconds.
    for (int i = 0; i < tanks; ++i) {
        // The first is offline at 5000 kg: tree icon 2, which the card reads as online.
        t.tank(QStringLiteral("1000%1").arg(i + 10), QStringLiteral("%1号罐").arg(i + 1), 1001,
               i == 0 ? QStringLiteral("5000") : QStringLiteral("%1").arg(8000 + i * 4000), i == 0 ? 600 : 10,
               37.0 + (i % 2) * 32, 127);
    }
    t.build();
    QWidget mapArea;
    mapArea.resize(1300, 900);
    TForecastBook book; // the cards carry their "预计缺料" line
    TForecastBook::SetCurrent(&book);
    // The panel is a child of mapArea and is centred in it, which is why mapArea is sized first.
    auto *panel = new TfrmShowTank(&mapArea, t.siteNode(1001), *t.tree);
    QCOMPARE(panel->lblCaption->text(), QStringLiteral("鄞州万达工地 ")); // as stored
    mapArea.show();
    panel->show();
    QVERIFY(panel->CardList());
    const QList<T360PictureButton *> &cards = panel->CardList()->Cards();
    QCOMPARE(cards.size(), tanks);
    // Width is fixed at 1109. For 5 tanks the position is ((1300-1109)/2, (900-260)/2) = (95,
    // 320), and for 6 or 10 tanks it is (95, 210).
    QCOMPARE(panel->size(), QSize(1109, height));
    QCOMPARE(panel->pos(), QPoint((1300 - 1109) / 2, (900 - height) / 2));
    for (int j = 0; j < tanks; ++j) {
        // Five cards per row, 220 apart from x 20 and 210 apart from y 50. Card 7 (j = 7) is
        // column 2, row 1, at (460, 260, 200, 208).
        QCOMPARE(cards.at(j)->geometry(), QRect((j % 5) * 220 + 20, (j / 5) * 210 + 50, 200, 208));
        // The forecast line has the row under the card's lines, off the tank picture (128 x 128, centred).
        const QLabel *line = cards.at(j)->findChild<QLabel *>(QStringLiteral("lblForecast"));
        QVERIFY(line);
        QVERIFY(QRect(0, 0, 200, 208).contains(line->geometry()));
        QVERIFY(!line->geometry().intersects(QRect((200 - 128) / 2, 0, 128, 128)));
        // Together with the checks above, the forecast line must sit inside the card's last 20
        // pixels, clear of the picture that spans x 36 to 164.
        QVERIFY(line->geometry().top() >= 188);
    }
    QCOMPARE(TTreeManage::ImageIndex(t.node(QStringLiteral("100010"))), 2);
    QCOMPARE(cards.first()->MainPicture(), 2);
    QCOMPARE(panel->CardList()->Values(cards.first()).StatusText, QStringLiteral("在线"));
    QCOMPARE(panel->CardList()->Values(cards.first()).WeightKg, 5000);
    // The next download: the open panel's cards show what it brought (a weight shown as current is).
    t.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("4321.5"), 5);
    // Re-adding 100010 with 4321.5 kg, five seconds old, and then updating the tree must reach the
    // cards of a panel that is already open.
    t.tree->UpdateTree();
    // 4321.5 shows as 4321, not 4322: the fraction is dropped, not rounded.
    QCOMPARE(panel->CardList()->Values(cards.first()).WeightKg, 4321);
    // HandTree::Now counts in days, so 5/86400 is five seconds before it.
    QCOMPARE(panel->CardList()->Values(cards.first()).TimeText, FormatDayNumber(HandTree::Now - 5 / 86400.0));
    QCOMPARE(cards.first()->MainPicture(), TTreeManage::ImageIndex(t.node(QStringLiteral("100010"))));
    // The close button sits 28 pixels in from the right edge: x = 1109 - 28 = 1081.
    QCOMPARE(panel->btnClose->geometry(), QRect(1109 - 28, 5, 24, 24));
    Shot(mapArea, QStringLiteral("TfrmShowTank_%1").arg(tanks));
    // The book is a local, so it is unhooked before the function ends and the current pointer is
    // left null.
    TForecastBook::SetCurrent(nullptr);
    // The close button closes and frees the panel.
    QPointer<TfrmShowTank> watch(panel);
    // The freeing can happen later in the event loop, so the QPointer check below polls instead of
    // testing at once.
    panel->close();
    QTRY_VERIFY(watch.isNull());
}

// region picks the card action (0 means none), and permissions is the current role's
// comma-separated code list. Rows that need a code are run both with it and without it.
void TestSiteWindows::cardActions_data()
{
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("opened"); // window and what it got; empty: none
    QTest::addColumn<bool>("denied");
    // Region 1 needs code 104. The trailing comma in the list is still accepted.
    QTest::newRow("calibrate allowed") << 1 << u"104,"_s << u"instrument 0 100010 1号罐"_s << false;
    // Every other code but 104 is present, which shows that none of them stands in for it.
    QTest::newRow("calibrate refused") << 1 << u"102,103,105,110"_s << u""_s << true;
    QTest::newRow("zero") << 2 << u"102"_s << u"instrument 1 100010 1号罐"_s << false;
    // Region 3 opens page 3 and region 4 opens page 4, while region 1 opens page 0 and region 2
    // opens page 1.
    QTest::newRow("reset") << 3 << u"103"_s << u"instrument 3 100010 1号罐"_s << false;
    QTest::newRow("lock keys") << 4 << u"105"_s << u"instrument 4 100010 1号罐"_s << false;
    QTest::newRow("lock keys refused") << 4 << u"104"_s << u""_s << true;
    // Curve and details open with an empty permission list.
    QTest::newRow("curve needs nothing") << 5 << u""_s << u"curve 10001 1号罐 100010"_s << false;
    QTest::newRow("details need nothing") << 6 << u""_s << u"details 100010"_s << false;
    QTest::newRow("change instrument") << 7 << u"110"_s << u"change 100010"_s << false;
    QTest::newRow("change instrument refused") << 7 << u"104"_s << u""_s << true;
    // Region 0 opens nothing and shows no notice.
    QTest::newRow("no label") << 0 << u""_s << u""_s << false;
}

// The panel's window openers are swapped for lambdas that only record their arguments, so no real
// window opens and what each action would open can be compared as a string.
void TestSiteWindows::cardActions()
{
    QFETCH(int, region);
    QFETCH(QString, permissions);
    QFETCH(QString, opened);
    QFETCH(bool, denied);
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    t.build();
    SetRole(permissions);
    MessageRecorder messages;
    QWidget mapArea;
    mapArea.resize(1300, 900);
    TfrmShowTank panel(&mapArea, t.siteNode(1001), *t.tree);
    // The panel is not shown in this test, so the cards are loaded explicitly before the first one
    // is taken.
    panel.LoadCards();
    QStringList seen;
    TTankPanelWindows &w = panel.Windows();
    w.Instrument = [&](QWidget *, int page, const QString &gps, const QString &tank) {
        seen << QStringLiteral("instrument %1 %2 %3").arg(page).arg(gps, tank);
    };
    w.Curve = [&](QWidget *, const QString &station, const QString &tank, const QString &gps) {
        seen << QStringLiteral("curve %1 %2 %3").arg(station, tank, gps);
    };
    w.Details = [&](QWidget *, QStandardItem *node) {
        seen << QStringLiteral("details ") + GetText(TTreeManage::NodeData(node)->Realtime->gpsId);
    };
    // The blanks around the returned ID check that the card stores it trimmed: " 654321 " becomes
    // "654321".
    w.ChangeInstrument = [&](QWidget *, QStandardItem *node) {
        seen << QStringLiteral("change ") + GetText(TTreeManage::NodeData(node)->Realtime->gpsId);
        return QStringLiteral(" 654321 ");
    };
    T360PictureButton *card = panel.CardList()->Cards().first();
    // Runs the action as a click on that region of the card would. A refused action calls no
    // opener and raises a single notice.
    panel.CardAction(card, region);
    QCOMPARE(seen, opened.isEmpty() ? QStringList{} : QStringList{opened});
    // Refusals are plain OK notices, not two-line message windows, so they are read from
    // notices().
    QCOMPARE(messages.notices(), denied
                                     ? QStringList{QStringLiteral("对不起!您是:『调度员』不具备此权限,不能进行此操作!")}
                                     : QStringList{});
    // A replacement window that reports a new GPS ID puts it on the card.
    QCOMPARE(panel.CardList()->Values(card).GpsNumber,
             region == 7 && !denied ? QStringLiteral("654321") : QStringLiteral("100010"));
}

// After an instrument replacement the card stands for the new instrument: its values and its forecast line.
void TestSiteWindows::replacedCardFollowsTheNewInstrument()
{
    // Tank 100099 gets no site (site 0) and serves as the replacement instrument. Its card has to
    // switch over from 100010.
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100099"), QStringLiteral("新表"), 0, QStringLiteral("26000"));
    t.build();
    TForecastBook book;
    TForecastBook::SetCurrent(&book);
    // Only the new instrument has a history: it drains 3000 kg/h.
    std::vector<STWeightPoint> points;
    // Nine points from 40 minutes ago to now, 5 minutes apart (5/1440 of a day), each 250 kg
    // lighter: 28000 down to 26000, or 3000 kg per hour.
    for (int i = 0; i <= 8; ++i)
        points.push_back({HandTree::Now - (40 - 5 * i) / 1440.0, 28000 - 250 * i});
    book.AddServerHistory(QStringLiteral("100099"), points);
    // The line expected after the switch, computed from the same book and clock as the card uses.
    const QString newLine = ForecastLine(book.Forecast(QStringLiteral("100099")), book.Now());
    // The two instruments must give different lines, or the label check below could not tell them
    // apart.
    QVERIFY(newLine != ForecastLine(book.Forecast(QStringLiteral("100010")), book.Now()));

    QWidget mapArea;
    mapArea.resize(1300, 900);
    TfrmShowTank panel(&mapArea, t.siteNode(1001), *t.tree);
    panel.LoadCards();
    T360PictureButton *card = panel.CardList()->Cards().first();
    // Points the existing card at another tree node instead of rebuilding the card list.
    panel.CardList()->FollowNode(card, t.node(QStringLiteral("100099")));
    QCOMPARE(panel.CardList()->Values(card).GpsNumber, QStringLiteral("100099"));
    QCOMPARE(panel.CardList()->Values(card).WeightKg, 26000);
    // Exactly one forecast label after the switch: following a node rewrites the line and does not
    // add a second one.
    const QList<QLabel *> lines = card->findChildren<QLabel *>(QStringLiteral("lblForecast"));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first()->text(), newLine);
    TForecastBook::SetCurrent(nullptr);
}

// Limits count a CJK character as two and a letter or digit as one. A site name holds 20: ten CJK
// or twenty letters.
void TestSiteWindows::typingLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    // Eleven CJK characters are 22 by the two-per-character count, one over the site name limit.
    const QString eleven(11, QChar(u'工'));
    QTest::newRow("site name: 10 characters") << u"name"_s << eleven << QString(10, QChar(u'工'));
    QTest::newRow("site name: letters") << u"name"_s << QString(25, u'a') << QString(20, u'a');
    // A key is admitted while the count is below the limit: 19 letters plus one 工 reaches 21 and
    // is kept, and the second 工 is refused.
    QTest::newRow("site name: 19 bytes take one more character")
        << u"name"_s << QString(19, u'a') + QStringLiteral("工工") << QString(19, u'a') + QStringLiteral("工");
    // The manager field keeps five of the six CJK characters typed.
    QTest::newRow("manager: 5 characters")
        << u"manager"_s << QStringLiteral("王建军王建军") << QStringLiteral("王建军王建");
    // Phone keeps 15 of 17 digits.
    QTest::newRow("phone: 15 digits") << u"phone"_s << QString(17, u'8') << QString(15, u'8');
    QTest::newRow("remark: 50 characters") << u"remark"_s << QString(55, QChar(u'备')) << QString(50, QChar(u'备'));
}

// Drives the site details window by real key events, because a plain setText does not go through
// the per-key limit.
void TestSiteWindows::typingLimits()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.tank(QStringLiteral("100010"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    t.build();
    TfrmConstructionDatails w(nullptr, TTreeManage::NodeData(t.siteNode(1001)), t.siteNode(1001), *t.tree);
    w.show();
    // Every field name but "name", "manager" and "phone" selects the remark box, a QPlainTextEdit
    // rather than a QLineEdit.
    QWidget *edit = field == QLatin1String("name")      ? static_cast<QWidget *>(w.edtName)
                    : field == QLatin1String("manager") ? static_cast<QWidget *>(w.edtManager)
                    : field == QLatin1String("phone")   ? static_cast<QWidget *>(w.edtPhone)
                                                        : static_cast<QWidget *>(w.memRemark);
    // Reads whichever field was chosen, since the remark box has no text().
    auto text = [&] {
        auto *line = qobject_cast<QLineEdit *>(edit);
        return line ? line->text() : w.memRemark->toPlainText();
    };
    // The window opens filled with the site's stored values, so the field is emptied before
    // typing.
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        line->clear();
    else
        w.memRemark->clear();
    edit->setFocus();
    // Typing must go to the focused field; the limit is applied as each key arrives.
    Type(edit, typed);
    QCOMPARE(text(), kept);
    // Backspace always passes, and after it one more key does.
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Backspace is never blocked, even at the limit.
    QCOMPARE(text(), kept.chopped(1));
    // Backspace frees room for one more: in the 19-letter case, 19 letters plus 工 becomes 19
    // letters, and 工 can be typed again.
    Type(edit, typed.right(1));
    QCOMPARE(text(), kept.chopped(1) + typed.right(1));
}

// Runs against the reference server. The rename must reach the tree text, every tank's map marker
// and the server's sites table.
void TestSiteWindows::siteDetailsSave()
{
    // start() builds the tree from the reference server, so the site and its tanks below come from
    // that server's data.
    ServerTree s(m_server);
    QVERIFY(s.start());
    QStandardItem *node = SiteNodeNamed(*s.tree, QStringLiteral("余姚阳明工地"));
    const int tanks = node->rowCount();
    // Kept so the refusals below can show the node was not renamed.
    const QString oldText = node->text();
    TfrmConstructionDatails w(nullptr, TTreeManage::NodeData(node), node, *s.tree);
    QCOMPARE(w.lblHeading->text(), QStringLiteral("(余姚阳明工地)工地信息"));
    QCOMPARE(w.edtManager->text(), QStringLiteral("赵磊"));
    // The creation date shows as a date with a trailing blank, without a time part.
    QCOMPARE(w.dtpCreate->displayFormat(), QStringLiteral("yyyy-MM-dd "));
    Shot(w, QStringLiteral("TfrmConstructionDatails"));
    {
        // Pasted past the field: refused before anything is sent or renamed.
        MessageRecorder messages;
        // setText skips the per-key limit, so only Save's own check stands between 22 counted
        // characters and the server.
        w.edtName->setText(QString(11, QChar(u'工')));
        // Save returns false when it refuses, and the refusal comes as a single two-line message
        // window.
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().content, QStringLiteral("更新工地信息时,发现数据不合格"));
        QCOMPARE(messages.shown().first().second,
                 QStringLiteral("工地名称太长,不能超过20个字符(1个汉字相当于2个字符)"));
        QCOMPARE(node->text(), oldText);
        w.edtName->clear();
        // An empty name gets its own one-line message and again leaves the node untouched.
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().last().content, QStringLiteral("工地名称不能为空!"));
        QCOMPARE(node->text(), oldText);
    }
    // The stored name is unchanged, which shows the refused saves sent nothing.
    QCOMPARE(
        s.db(QStringLiteral("SELECT name FROM sites WHERE site_id = ?"), {TTreeManage::NodeData(node)->Site->siteId})
            .toString(),
        QStringLiteral("余姚阳明工地"));
    MessageRecorder messages;
    w.edtName->setText(QStringLiteral("万达新城工地"));
    // The blanks around the number check that the stored phone is trimmed.
    w.edtPhone->setText(QStringLiteral(" 13900000000 "));
    QSignalSpy saved(&w, &TfrmConstructionDatails::SaveFinished);
    // true here means the request went out. The outcome comes later through SaveFinished, hence
    // the polled count.
    QVERIFY(w.Save());
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(saved.first().first().toBool());
    QCOMPARE(messages.contents(), QStringList{QStringLiteral("工地信息更新成功!")});
    // The node text is the new name with the site's tank count in brackets.
    QCOMPARE(node->text(), QStringLiteral("万达新城工地[%1]").arg(tanks));
    QCOMPARE(GetText(TTreeManage::NodeData(node)->Site->phone), QStringLiteral("13900000000"));
    // Each tank's old marker, labelled with the old site name and "</br>", is removed and one new
    // marker is added per tank.
    QCOMPARE(s.map.deleted.size(), tanks);
    for (const QString &label : s.map.deleted)
        QVERIFY2(label.startsWith(QStringLiteral("余姚阳明工地</br>")), qPrintable(label));
    QCOMPARE(s.map.markers.size(), tanks);
    QCOMPARE(
        s.db(QStringLiteral("SELECT name FROM sites WHERE site_id = ?"), {TTreeManage::NodeData(node)->Site->siteId})
            .toString(),
        QStringLiteral("万达新城工地"));
}

// Runs the tank details window against the reference server, including its address lookup through
// the server's geo port.
void TestSiteWindows::tankDetailsSave()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    // Sends the address lookup to the reference server's geo service instead of the default map
    // host.
    SetMapServiceHost(QStringLiteral("http://127.0.0.1:%1").arg(s.server.geoPort()));
    QStandardItem *node = s.node(QStringLiteral("100001"));
    QVERIFY(!s.tree->Station().Tank(QStringLiteral("100001"))->MapLng.isEmpty()); // converted during the build
    TfrmGpsDetails w(nullptr, s.data(QStringLiteral("100001")), node, *s.tree);
    w.show();
    QCOMPARE(w.lblGpsId->text(), QStringLiteral("100001"));
    QCOMPARE(w.lblSiteName->text(), QStringLiteral("鄞州万达工地"));
    QCOMPARE(w.lblService->text(), QStringLiteral("GPS正常服务"));
    QCOMPARE(w.lblDeviceState->text(), QStringLiteral("GPS在线"));
    QCOMPARE(w.edtTankName->text(), QStringLiteral("1号罐"));
    QCOMPARE(w.edtThreshold->text(), QStringLiteral("6000"));
    Shot(w, QStringLiteral("TfrmGpsDetails"));

    // While the lookup runs the button is hidden, and the poll waits for it to finish.
    w.LookupAddress();
    QVERIFY(w.btnLookup->isHidden());
    QTRY_VERIFY(!w.LookupRunning());
    QVERIFY(w.lblAddress->text().startsWith(QStringLiteral("地理位置: ")));
    // "地理位置: " is six characters, so a longer label means an address followed the prefix.
    QVERIFY(w.lblAddress->text().size() > 6);
    // Hiding and showing the window again brings the lookup button back.
    w.hide();
    w.show();
    QVERIFY(!w.btnLookup->isHidden());

    {
        MessageRecorder messages;
        // A non-number threshold is refused with the integer message.
        w.edtThreshold->setText(QStringLiteral("abc"));
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().size(), 1);
        QCOMPARE(messages.shown().first().content, QStringLiteral("更新砂浆罐信息时,发现数据不合格"));
        QCOMPARE(messages.shown().first().second, QStringLiteral("余量报警值必须是整数(单位Kg)"));
        w.edtThreshold->setText(QStringLiteral("5000"));
        // Ten 罐 count as 20 by the two-per-character rule, and this window already refuses that
        // length.
        w.edtTankName->setText(QString(10, QChar(u'罐')));
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().last().second,
                 QStringLiteral("砂浆罐名称太长,不能超过20个字符(1个汉字相当于2个字符)"));
    }
    {
        // "取消" at the question: nothing sent.
        MessageRecorder messages(TfrmShowMessage::mrCancel);
        // The threshold is back at 5000 from above, so only the question stands between this save
        // and the server.
        w.edtTankName->setText(QStringLiteral("新一号罐"));
        QVERIFY(!w.Save());
        QCOMPARE(messages.contents(), QStringList{QStringLiteral("要更新砂浆罐信息吗?")});
    }
    // Declining the question left the stored name as it was.
    QCOMPARE(s.db(QStringLiteral("SELECT name FROM tanks WHERE gps_id = '100001'")).toString(),
             QStringLiteral("1号罐"));
    MessageRecorder messages;
    // The leading blank checks that the name is trimmed before it is stored and shown.
    w.edtTankName->setText(QStringLiteral(" 新一号罐"));
    // 24 digits, stored in full below, with no cut at 15 as the site phone has.
    w.edtSim->setText(QString(24, u'9'));
    QSignalSpy saved(&w, &TfrmGpsDetails::SaveFinished);
    QVERIFY(w.Save());
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(saved.first().first().toBool());
    // The question and the success note both count as two-line windows, so contents() holds both,
    // in order.
    QCOMPARE(messages.contents(),
             (QStringList{QStringLiteral("要更新砂浆罐信息吗?"), QStringLiteral("砂浆罐信息更新成功!")}));
    const QString weight = s.db(QStringLiteral("SELECT weight FROM gps_units WHERE gps_id = '100001'")).toString();
    // The node text is the trimmed name followed by the current weight from gps_units in kg.
    QCOMPARE(node->text(), QStringLiteral("新一号罐(%1kg)").arg(weight));
    // Only this tank's marker is replaced, and the removed one still carries the old tank name.
    QCOMPARE(s.map.deleted, QStringList{QStringLiteral("鄞州万达工地</br>1号罐(%1kg)").arg(weight)});
    QCOMPARE(s.db(QStringLiteral("SELECT name FROM tanks WHERE gps_id = '100001'")).toString(),
             QStringLiteral("新一号罐"));
    // The threshold saved is 5000, the value typed before the refused and declined attempts, still
    // in the field.
    QCOMPARE(s.db(QStringLiteral("SELECT alarm_threshold FROM tanks WHERE gps_id = '100001'")).toInt(), 5000);
    QCOMPARE(s.db(QStringLiteral("SELECT sim FROM tanks WHERE gps_id = '100001'")).toString(), QString(24, u'9'));
}

// What the form itself rules out is refused before anything is sent, in the form's own words.
void TestSiteWindows::siteDetailsRefusals_data()
{
    // An empty "second" means Save sends and the test stops there. Otherwise it is the expected
    // second line of the refusal.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("second"); // empty: sent
    const QString own = QStringLiteral("鄞州万达工地");
    // A site keeping its own name does not count as a duplicate.
    QTest::newRow("unchanged") << own << QStringLiteral("13805740101") << QString();
    // A hyphen in the phone is accepted; letters are not.
    QTest::newRow("phone with area code") << own << QStringLiteral("0574-87654321") << QString();
    QTest::newRow("phone with letters") << own << QStringLiteral("138abc") << QStringLiteral("电话号码只能填数字");
    // Other sites' names are compared after trimming, so surrounding blanks do not get past the
    // check.
    QTest::newRow("another site's name") << QStringLiteral("海曙天一工地") << QString()
                                         << QStringLiteral("工地名已存在,不能重名!");
    QTest::newRow("another site's name with blanks")
        << QStringLiteral(" 海曙天一工地 ") << QString() << QStringLiteral("工地名已存在,不能重名!");
    // The unassigned group's name counts as taken even though no real site has it.
    QTest::newRow("the unassigned group's name")
        << QStringLiteral("未分配工地") << QString() << QStringLiteral("工地名已存在,不能重名!");
    QTest::newRow("a new name") << QStringLiteral("海曙新工地") << QString() << QString();
}

// A two-site HandTree is enough, since every row either stops at the form's check or only sends.
void TestSiteWindows::siteDetailsRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, second);
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.site(2, 1002, QStringLiteral("海曙天一工地"));
    t.build();
    QStandardItem *node = t.siteNode(1001);
    const QString before = node->text();
    MessageRecorder messages;
    TfrmConstructionDatails w(nullptr, TTreeManage::NodeData(node), node, *t.tree);
    w.edtName->setText(name);
    w.edtPhone->setText(phone);
    // true when the request went out. No answer is awaited; that is siteDetailsSave's part.
    const bool sent = w.Save();
    QCOMPARE(sent, second.isEmpty());
    if (sent)
        return;
    QCOMPARE(messages.shown().size(), 1);
    QCOMPARE(messages.shown().first().content, QStringLiteral("更新工地信息时,发现数据不合格"));
    QCOMPARE(messages.shown().first().second, second);
    QCOMPARE(node->text(), before); // not renamed either
}

// An empty "second" means the threshold passes and the save question is asked.
void TestSiteWindows::tankDetailsRefusals_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("second"); // empty: the save question comes
    QTest::newRow("6000") << QStringLiteral("6000") << QString();
    // Zero is allowed; the sign check refuses only values below 0.
    QTest::newRow("0") << QStringLiteral("0") << QString();
    // -1 gets the "below 0" message, not the integer message, so it is read as a whole number
    // before its sign is checked.
    QTest::newRow("negative") << QStringLiteral("-1") << QStringLiteral("余量报警值不能小于0(单位Kg)");
    QTest::newRow("far negative") << QStringLiteral("-6000") << QStringLiteral("余量报警值不能小于0(单位Kg)");
    // A fraction is refused as not an integer.
    QTest::newRow("fraction") << QStringLiteral("12.5") << QStringLiteral("余量报警值必须是整数(单位Kg)");
    QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("余量报警值必须是整数(单位Kg)");
}

// Every row ends with Save returning false: either the value is refused, or the save question gets
// 取消.
void TestSiteWindows::tankDetailsRefusals()
{
    QFETCH(QString, threshold);
    QFETCH(QString, second);
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.tank(QStringLiteral("100001"), QStringLiteral("1号罐"), 1001, QStringLiteral("7000"));
    t.build();
    QStandardItem *node = t.node(QStringLiteral("100001"));
    MessageRecorder messages(TfrmShowMessage::mrCancel); // "取消" at the save question
    TfrmGpsDetails w(nullptr, TTreeManage::NodeData(node), node, *t.tree);
    w.edtThreshold->setText(threshold);
    QVERIFY(!w.Save());
    // Exactly one window either way, so a refusal never also asks the question.
    QCOMPARE(messages.shown().size(), 1);
    if (second.isEmpty()) {
        QCOMPARE(messages.shown().first().content, QStringLiteral("要更新砂浆罐信息吗?"));
        return;
    }
    QCOMPARE(messages.shown().first().content, QStringLiteral("更新砂浆罐信息时,发现数据不合格"));
    QCOMPARE(messages.shown().first().second, second);
}

// Four tanks spread over two sites and no site. Two share the name A12, and one name, "B1 ",
// carries a trailing blank.
void TestSiteWindows::searchWindow()
{
    HandTree t;
    SetServerAddress(QStringLiteral("127.0.0.1"), t.listener.serverPort());
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.site(2, 1002, QStringLiteral("海曙天一工地"));
    t.tank(QStringLiteral("100005"), QStringLiteral("A12"), 1002, QStringLiteral("7000"));
    t.tank(QStringLiteral("100002"), QStringLiteral("B1 "), 1001, QStringLiteral("7000"));
    t.tank(QStringLiteral("100003"), QStringLiteral("A12"), 1001, QStringLiteral("7000"));
    // Site 0 puts C2 with no site, and it still appears in the list.
    t.tank(QStringLiteral("100001"), QStringLiteral("C2"), 0, QStringLiteral("7000"));
    t.build();
    QTreeView view;
    view.setModel(&t.model);
    // Collects the list's texts in display order.
    auto items = [](QListWidget *list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    };
    // Starts with close-on-hit off whatever an earlier run stored; the window reads this setting
    // when it is created.
    QVERIFY(WriteIsCloseSearch(false));
    TfrmSearchTankName w(nullptr);
    w.SetTreeView(&view);
    w.show();
    QVERIFY(!w.chkClose->isChecked());
    // The expected order matches the tree's: site 1001's two tanks, then site 1002's, then the
    // tank with no site. Duplicate names are listed once per tank.
    QCOMPARE(items(w.lstNames), (QStringList{u"B1 "_s, u"A12"_s, u"A12"_s, u"C2"_s}));
    // The filter keeps names that contain "1", so C2 drops out.
    w.edtSearch->setText(QStringLiteral("1"));
    QCOMPARE(items(w.lstNames), (QStringList{u"B1 "_s, u"A12"_s, u"A12"_s}));
    // The first remaining entry becomes the choice, blank and all.
    QCOMPARE(w.edtChosen->text(), QStringLiteral("B1 "));
    Shot(w, QStringLiteral("TfrmSearchTankName"));
    w.edtSearch->clear();
    QCOMPARE(items(w.lstNames), (QStringList{u"B1 "_s, u"A12"_s, u"A12"_s, u"C2"_s}));

    w.edtChosen->clear();
    // With no choice, Search fails and shows the tip in TipRed.
    QVERIFY(!w.Search());
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:砂浆罐名不能为空,请在列表中选择要搜索的罐名"));
    QCOMPARE(w.lblTip->palette().color(QPalette::WindowText), TfrmSearchTankName::TipRed);
    // Changing the choice wipes the old tip.
    w.edtChosen->setText(QStringLiteral("B1"));
    QCOMPARE(w.lblTip->text(), QString()); // a new choice clears the tip
    QVERIFY(!w.Search());                  // stored with its blank
    QCOMPARE(w.lblTip->text(), QString());
    QVERIFY(!view.currentIndex().isValid());
    w.edtChosen->setText(QStringLiteral("A12"));
    // Pressing twice lands on the same A12 (100003, site 1001) both times, instead of moving on to
    // 100005.
    for (int press = 0; press < 2; ++press) {
        QVERIFY(w.Search());
        QCOMPARE(t.model.itemFromIndex(view.currentIndex()), t.node(QStringLiteral("100003")));
    }
    // The found tip names the tank and is shown in TipGreen.
    QCOMPARE(w.lblTip->text(), QStringLiteral("提示:找到A12砂浆罐!"));
    QCOMPARE(w.lblTip->palette().color(QPalette::WindowText), TfrmSearchTankName::TipGreen);
    // The box is unticked, so the window stays open after a hit.
    QVERIFY(w.isVisible());

    // The box writes the setting only when clicked; a later window starts ticked and closes on a hit.
    w.chkClose->click();
    // The click itself wrote the setting, so a window made later reads it ticked.
    QVERIFY(ReadIsCloseSearch());
    TfrmSearchTankName again(nullptr);
    again.SetTreeView(&view);
    again.show();
    QVERIFY(again.chkClose->isChecked());
    // Typing part of the name and Enter find the tank.
    again.edtSearch->setText(QStringLiteral("C"));
    // Typing "C" leaves only C2, which becomes the choice at once.
    QCOMPARE(again.edtChosen->text(), QStringLiteral("C2"));
    // Enter in the filter field runs Search. With the box ticked, a hit closes the window as
    // Accepted.
    QTest::keyClick(again.edtSearch, Qt::Key_Return);
    QCOMPARE(t.model.itemFromIndex(view.currentIndex()), t.node(QStringLiteral("100001")));
    QVERIFY(!again.isVisible());
    QCOMPARE(again.result(), int(QDialog::Accepted));
}

// The answer to the creation request is lost and the site list has no such site: the window says the site
// was not created and offers to create it again; "确定" does, and the site comes.
void TestSiteWindows::newSiteRetryAfterLostAnswer()
{
    using namespace velktest;
    // Builds the site-list answer: a 32-bit count followed by the site records, with site 88
    // "北仑新港工地" added only when withNew is true.
    auto list = [](bool withNew) {
        SiteRecord other{};
        other.dataId = 1;
        other.siteId = 1001;
        SetText(other.siteName, QStringLiteral("鄞州万达工地"));
        SiteRecord created{};
        created.dataId = 808;
        created.siteId = 88;
        SetText(created.siteName, QStringLiteral("北仑新港工地"));
        return Int32(withNew ? 2 : 1) + Bytes(other) + (withNew ? Bytes(created) : QByteArray());
    };
    // The site-list request the window must send, built from station 10001.
    const QByteArray listRequest = Code(9840) + Id10(QStringLiteral("10001"));
    // First connection: read the creation request, then close without an answer. Second
    // connection: answer the list without the new site, read the rest, take a second creation
    // request, answer 88, answer a list with the site, then read and stall.
    ScriptedPeer peer(ScriptedPeer::PerConnection{},
                      {{ScriptedPeer::Read(2 + 176), ScriptedPeer::Close()},
                       {ScriptedPeer::Expect(listRequest), ScriptedPeer::Send(list(false)), ScriptedPeer::Read(2),
                        ScriptedPeer::Read(2 + 176), ScriptedPeer::Send(Int32(88)), ScriptedPeer::Expect(listRequest),
                        ScriptedPeer::Send(list(true)), ScriptedPeer::Read(4), ScriptedPeer::Stall()}});
    // The tree holds only site 1001, so the new site can only appear through the refreshed list.
    HandTree t;
    t.site(1, 1001, QStringLiteral("鄞州万达工地"));
    t.build();
    // Set after the build, so only the window's own traffic goes to the scripted peer.
    SetServerAddress(QStringLiteral("127.0.0.1"), peer.Port());
    // Set again because the script expects the request built from this station.
    LoginInfo().StationId = QStringLiteral("10001");
    MessageRecorder messages; // "是" to the question, "确定" to the offer
    TfrmNewConstruction w(nullptr, *t.tree);
    w.edtName->setText(QStringLiteral("北仑新港工地"));
    QSignalSpy finished(&w, &TfrmNewConstruction::SaveFinished);
    // Starts the first attempt. Its lost answer and empty site list lead to the failure window and
    // then the retry.
    QVERIFY(w.Save());
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(finished.first().first().toBool());
    // Only the failure window counts as a two-line window; the creation question is a Yes/No box.
    QCOMPARE(messages.shown().size(), 1);
    QCOMPARE(messages.shown().first().content, QStringLiteral("创建工地失败!"));
    QVERIFY(messages.shown().first().second.contains(QStringLiteral("要重新创建吗?")));
    // After the retry the site appears in the tree, from the second site list.
    QVERIFY(SiteNodeNamed(*t.tree, QStringLiteral("北仑新港工地")));
    // Any step the peer saw out of order or with other bytes would be listed here.
    QVERIFY2(peer.Failures().isEmpty(), qPrintable(peer.Failures().join(QLatin1Char('\n'))));
}

// Uses the reference server in three parts: a site is created, a tank is moved onto it, and
// another tank's instrument is replaced.
void TestSiteWindows::structureWindows()
{
    ServerTree s(m_server);
    QVERIFY(s.start());
    {
        MessageRecorder messages;
        TfrmNewConstruction w(nullptr, *s.tree);
        w.show();
        // The new site window shows seconds, unlike the details window's date-only format.
        QCOMPARE(w.dtpCreate->displayFormat(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        Shot(w, QStringLiteral("TfrmNewConstruction"));
        // Ten CJK count as 20 and are already refused here, before any question.
        w.edtName->setText(QString(10, QChar(u'工')));
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().last().content, QStringLiteral("创建工地名时,发现数据不合格"));
        QCOMPARE(messages.shown().last().second, QStringLiteral("工地名称长度不能超过20个字符!(1个汉字相当于2个字符)"));
        QVERIFY(messages.questions().isEmpty());
        w.edtName->setText(QStringLiteral("北仑新港工地"));
        // Queues one "no". Later boxes get the recorder's default "yes" again.
        messages.boxes.Answer(false);
        QVERIFY(!w.Save());
        QCOMPARE(messages.questions(), QStringList{QStringLiteral("要创建[北仑新港工地]工地名吗?")});
        // A declined question submits nothing.
        QVERIFY(w.Flow().Submitted().isEmpty());
        QSignalSpy created(&w, &TfrmNewConstruction::SaveFinished);
        QVERIFY(w.Save());
        QTRY_COMPARE(created.count(), 1);
        QVERIFY(created.first().first().toBool());
        // A successful creation does not close the window.
        QVERIFY(w.isVisible()); // stays open
        QVERIFY(SiteNodeNamed(*s.tree, QStringLiteral("北仑新港工地")));
        // The same name again is refused: the new site is now in the tree.
        QVERIFY(!w.Save());
        QCOMPARE(messages.shown().last().content, QStringLiteral("工地名已存在,不能重复创建!"));
    }
    {
        MessageRecorder messages;
        TfrmMoveConstruction w(nullptr, s.node(QStringLiteral("100003")), *s.tree);
        w.show();
        QCOMPARE(w.lblGpsId->text(), QStringLiteral("100003"));
        // The target box starts with no choice, so saving at once is refused.
        QCOMPARE(w.cbTarget->currentIndex(), -1);
        QCOMPARE(w.cbTarget->count(), 12); // ten sites, the new one, u"未分配工地"_s
        Shot(w, QStringLiteral("TfrmMoveConstruction"));
        QVERIFY(!w.Save());
        QCOMPARE(messages.contents(), QStringList{QStringLiteral("目标工地名称不能为空!")});
        w.cbTarget->setCurrentIndex(w.cbTarget->findText(QStringLiteral("北仑新港工地")));
        QSignalSpy moved(&w, &TfrmMoveConstruction::MoveFinished);
        // Only a chosen target lets Save send; the move result comes later through MoveFinished.
        QVERIFY(w.Save());
        QTRY_COMPARE(moved.count(), 1);
        QVERIFY(moved.first().first().toBool());
        // After a move the save button is left disabled.
        QVERIFY(!w.btnSave->Enabled());
        // The tank node now hangs under the new site's node.
        QCOMPARE(s.node(QStringLiteral("100003"))->parent(), SiteNodeNamed(*s.tree, QStringLiteral("北仑新港工地")));
    }
    {
        MessageRecorder messages;
        TfrmChangeInstrument w(nullptr, s.node(QStringLiteral("100004")), *s.tree);
        w.show();
        QCOMPARE(w.edtOldGpsId->text(), QStringLiteral("100004"));
        QCOMPARE(w.edtOldTankName->text(), QStringLiteral("4号罐"));
        Shot(w, QStringLiteral("TfrmChangeInstrument"));
        // An ID the tree does not know is refused with a notice naming it.
        w.edtNewGpsId->setText(QStringLiteral("999999"));
        QVERIFY(!w.Confirm());
        QCOMPARE(messages.notices(), QStringList{QStringLiteral("新仪表GPSID:999999不存在,请您核对!")});
        // Blanks around a known ID are trimmed, as NewGpsId shows below.
        w.edtNewGpsId->setText(QStringLiteral(" 100020 "));
        // Declines the replace question once: Confirm returns false and no new ID is kept.
        messages.boxes.Answer(false);
        QVERIFY(!w.Confirm());
        QCOMPARE(w.NewGpsId(), QString());
        QSignalSpy replaced(&w, &TfrmChangeInstrument::ReplaceFinished);
        QVERIFY(w.Confirm());
        QTRY_COMPARE(replaced.count(), 1);
        // ReplaceFinished delivers two booleans, both true here.
        QCOMPARE(replaced.first(), (QVariantList{true, true}));
        QCOMPARE(messages.questions().last(), QStringLiteral("要更换仪表100004的相关信息吗?"));
        QCOMPARE(w.NewGpsId(), QStringLiteral("100020"));
        // After replacement the old instrument's node sits under the unassigned group.
        QCOMPARE(s.node(QStringLiteral("100004"))->parent(), s.tree->UnassignedNode());
    }
}

// The test class is declared in this .cpp, so its moc output is included at the end of the file.
QTEST_MAIN(TestSiteWindows)
#include "tst_sitewindows.moc"
