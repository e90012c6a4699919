/*
 * Runs the login window. It loads the remembered station and user from settings and the password
 * on a worker, then tests the server connection; WM_CONNECT_TEST events set m_connected. Station
 * ID input is held to five digits by key, paste and validator checks. Each key release may start a
 * station-name lookup, and m_keyGeneration with m_lookupPending discard replies that no longer
 * match the box. OK starts the login exchange as a server task. LoginDone applies the outcome,
 * stores the credentials when "remember" is checked, and accepts only on success. m_closing makes
 * late task replies return early once the window is closing.
 */
#include "app/ui/TfrmLogin.h"

#include "app/ui/UiState.h"
#include "controls/Fonts.h"
#include "controls/GdiPlusPainter.h"
#include "controls/MessageBoxes.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Button.h"
#include "controls/TCheckBoxControl.h"
#include "net/ServerAddress.h"
#include "platform/AppMessages.h"
#include "platform/CredentialStore.h"
#include "platform/ServerTask.h"
#include "session/LoginSettings.h"
#include "session/Session.h"
#include "session/StationIdCheck.h"
#include "users/LoginRoles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolTip>

namespace {
// Failed connection tests of the whole run; only grows.
int g_connectFailures = 0;

// Text and background colours of the connection tip label.
const QColor TipText{225, 231, 231};
const QColor TipBack{48, 128, 197};

// Frameless line edit with 14-pixel Arial and its context menu turned off, so right-click offers
// no menu in any of the three boxes.
QLineEdit *MakeEdit(QWidget *owner, const QRect &place, bool bold)
{
    auto *edit = new QLineEdit(owner);
    edit->setGeometry(place);
    edit->setFrame(false);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setBold(bold);
    edit->setFont(font);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}

QString ProductTitle()
{
    // The file version with its dots removed, read as a number, times 0.001: 1.7.5.0 gives 1.75.
    const int version = QString::fromLatin1(VELK_VERSION).remove(QLatin1Char('.')).toInt();
    // 'g' with 15 significant digits prints 1750 * 0.001 as 1.75, without trailing zeros and
    // without the binary rounding of the product.
    return QStringLiteral("岚拓云干粉砂浆GPS管理系统") + QString::number(version * 0.001, 'g', 15) +
           QStringLiteral("(砂浆站专用版)");
}

// Return is the main keyboard's key and Enter the keypad's; both count as Enter here.
bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TfrmLogin::TfrmLogin(QWidget *parent) : TBorderlessDialog(parent, 779, 426, QString())
{
    // The program's only window until the login ends: a normal top-level window with a taskbar entry,
    // so it can be brought back when another program covers it.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    CaptionLabel()->hide();
    SetIconVisible(false);
    PlaceCloseButton(750, 5);
    // When the image fails to load it is null, and paintEvent then fills the window with the
    // accent colour.
    m_background = LoadResourceImage(QStringLiteral("login_bg"), size());

    setWindowTitle(ProductTitle()); // the taskbar entry's text
    lblAppVer = new QLabel(ProductTitle(), this);
    lblAppVer->setObjectName(QStringLiteral("lblAppVer"));
    lblAppVer->setGeometry(7, 4, 482, 25);
    lblAppVer->setFont(UiFont(19));
    QPalette white = lblAppVer->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    lblAppVer->setPalette(white);

    edtStationID = MakeEdit(this, QRect(549, 93, 195, 20), false);
    edtStationID->setObjectName(QStringLiteral("edtStationID"));
    edtStationID->setPlaceholderText(StationIdHint);
    // Whatever way text comes in (the box's own menu included), only digits stay.
    edtStationID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edtStationID));
    edtStationID->setAttribute(Qt::WA_InputMethodEnabled, false); // digits only, no composed text
    edtUserName = MakeEdit(this, QRect(549, 131, 195, 20), false);
    edtUserName->setObjectName(QStringLiteral("edtUserName"));
    edtPassword = MakeEdit(this, QRect(549, 171, 195, 14), true);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    // 42 is the character code of '*', the mask drawn for each password character.
    edtPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Key presses and releases of the three boxes go through eventFilter for arrow and Enter
    // navigation and for the station ID key checks.
    for (QLineEdit *edit : {edtStationID, edtUserName, edtPassword})
        edit->installEventFilter(this);

    chkRemember = new TCheckBoxControl(this);
    chkRemember->setObjectName(QStringLiteral("chkRemember"));
    chkRemember->SetBounds(545, 207, 132, 24);
    chkRemember->SetCaption(QStringLiteral("记住用户信息"));
    // Checked by default; LoadStoredValues replaces this with the stored choice.
    chkRemember->SetChecked(true);
    connect(chkRemember, &TCheckBoxControl::OnCheckChange, this, &TfrmLogin::RememberClicked);

    // Builds a row button at y 283 whose click calls the given member function.
    const auto makeButton = [this](const QString &caption, int left, void (TfrmLogin::*action)()) {
        auto *button = new T360Button(this);
        button->SetBounds(left, 283, 129, 26);
        button->SetColor(0xFF3085C5);
        button->SetCaption(caption);
        connect(button, &TDrawnControl::Click, this, [this, action] { (this->*action)(); });
        return button;
    };
    btnOk = makeButton(QStringLiteral("确定"), 480, &TfrmLogin::OkClicked);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnExit = makeButton(QStringLiteral("退出"), 617, &TfrmLogin::ExitClicked);
    btnExit->setObjectName(QStringLiteral("btnExit"));

    lblTip = new QLabel(QStringLiteral("服务器连接不正常...."), this);
    lblTip->setObjectName(QStringLiteral("lblTip"));
    lblTip->setGeometry(480, 375, 265, 17);
    lblTip->setFont(UiFont(14));
    lblTip->setAutoFillBackground(true);
    QPalette tip = lblTip->palette();
    tip.setColor(QPalette::WindowText, TipText);
    tip.setColor(QPalette::Window, TipBack);
    lblTip->setPalette(tip);
    lblTip->setCursor(Qt::PointingHandCursor);
    // Clicks on the tip label are caught in eventFilter and start a new connection test.
    lblTip->installEventFilter(this);

    // m_busy blocks OK while a login runs. This single-shot timer, started after each login reply,
    // clears it one second later, so clicks in that second are still ignored.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, [this] { m_busy = false; });

    // Stored values are loaded before the first connection test, and the tip shows "connecting"
    // until the test's event arrives.
    LoadStoredValues();
    edtStationID->setFocus();
    lblTip->setText(QStringLiteral("客户端正在尝试连接服务器...."));
    TestConnection();
}

// m_closing is set before cancelling, so reply callbacks that still run return at their first
// check.
TfrmLogin::~TfrmLogin()
{
    m_closing = true;
    StopExchanges();
}

int TfrmLogin::ConnectFailureCount()
{
    return g_connectFailures;
}

void TfrmLogin::LoadStoredValues()
{
    // The settings now; the remembered password from the credential store on a worker, since the store
    // may take seconds to answer (or not answer at all) and the window must paint meanwhile.
    TMemoryCredentialStore notYet(false);
    const TStoredLogin stored = LoadStoredLogin(notYet);
    // The saved layout, when present, goes into the shared UiState for the main window to use
    // later.
    if (stored.Layout) {
        UiState().LeftPanelWidth = stored.Layout->LeftPanelWidth;
        UiState().MapLevel = stored.Layout->MapLevel;
    }
    edtStationID->setText(stored.StationId);
    edtUserName->setText(stored.UserName);
    chkRemember->SetChecked(stored.Remember);
    // With neither a station nor a user remembered, no password is read and m_passwordLoading
    // stays false.
    if (stored.StationId.isEmpty() && stored.UserName.isEmpty())
        return;
    // OkClicked returns early while this flag is set, so a login cannot start on a half-loaded
    // password.
    m_passwordLoading = true;
    RunServerTask<std::optional<QString>>(
        this, [](TaskCancel &) { return CredentialStore().Read(RememberedPasswordKey); },
        [this](std::optional<QString> password) {
            m_passwordLoading = false;
            // The stored password only fills an empty box, so anything typed while the worker ran
            // is kept.
            if (edtPassword->text().isEmpty() && password)
                edtPassword->setText(*password);
            // As before: remembered when the password came back, or when there is no store to ask.
            const bool passwordOk = !edtPassword->text().isEmpty() || !CredentialStore().IsAvailable();
            // "Remember" stays checked only with all three fields filled, or with no credential
            // store available; for example, an empty password from an available store unchecks it.
            chkRemember->SetChecked(!edtStationID->text().isEmpty() && !edtUserName->text().isEmpty() && passwordOk);
        },
        TaskOptions{{}, QStringLiteral("读取记住的密码")});
}

// Checking saves the current box contents at once, even if they are still empty; unchecking clears
// the stored login.
void TfrmLogin::RememberClicked(bool checked)
{
    if (checked)
        SaveStoredLogin(edtStationID->text(), edtUserName->text(), edtPassword->text(), CredentialStore());
    else
        ClearStoredLogin(CredentialStore());
}

// Each call creates another test owned by this window; its result is read in event() as
// WM_CONNECT_TEST.
void TfrmLogin::TestConnection()
{
    auto *test = new TTestConnectServer(this, m_timeoutMs);
    test->start();
}

bool TfrmLogin::event(QEvent *event)
{
    if (event->type() == static_cast<QEvent::Type>(WM_CONNECT_TEST)) {
        const auto *message = static_cast<AppMessageEvent *>(event);
        // A nonzero wParam is a failure. The counter lives at file scope, so it keeps growing
        // across login windows, and the tip shows it as "(3)" after the third failure.
        if (message->wParam != 0) {
            m_connected = false;
            ++g_connectFailures;
            lblTip->setText(QStringLiteral("服务器不能访问...,点击重连(") + QString::number(g_connectFailures) +
                            QStringLiteral(")"));
        } else {
            m_connected = true;
            lblTip->setText(QStringLiteral("云服务器连接成功!"));
        }
        return true;
    }
    return TBorderlessDialog::event(event);
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the tip is consumed so the label does nothing else with it.
    if (watched == lblTip && event->type() == QEvent::MouseButtonPress) {
        TestConnection();
        return true;
    }
    // Only station ID key presses can be swallowed, and only when StationIdKeyPress returns true.
    if (event->type() == QEvent::KeyPress && watched == edtStationID)
        return StationIdKeyPress(static_cast<QKeyEvent *>(event));
    // Releases never stop the event; they only drive focus moves and the station lookup before the
    // base filter runs.
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edtStationID)
            StationIdKeyUp(key);
        else if (watched == edtUserName)
            UserNameKeyUp(key);
        else if (watched == edtPassword)
            PasswordKeyUp(key);
    }
    return TBorderlessDialog::eventFilter(watched, event);
}

// Returns true to swallow the key. With "1234" typed, '5' passes (size 4 is not over 4) and '6' is
// dropped silently. 'a' is dropped and shows the hint. With all of "12345" selected, '6' first
// deletes the selection and is then accepted into the empty box.
bool TfrmLogin::StationIdKeyPress(QKeyEvent *event)
{
    // Keys that type no character (arrows, Home...) are the edit box's own business; so are Tab and
    // Shift+Tab (leaving the box) and Delete, although the system gives them a control character.
    const QString typed = event->text();
    const int key = event->key();
    if (typed.isEmpty() || key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete)
        return false;
    if (event->matches(QKeySequence::Paste)) {
        PasteStationId();
        return true;
    }
    // Select all, copy, cut, undo and the other shortcuts are the box's own (the system gives them a
    // control character, which must neither delete the selection nor count as a refused key).
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // Whatever the key, a selection goes first and the caret stays where it began.
    const bool hadSelection = edtStationID->hasSelectedText();
    if (hadSelection)
        edtStationID->del();
    const bool backspace = event->key() == Qt::Key_Backspace;
    const bool digit = typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9');
    // Backspace without a selection returns false, so the box deletes one character as usual.
    if (backspace)
        return hadSelection; // deleting the selection was the whole backspace

    if (!digit || edtStationID->text().size() > 4) {
        if (!digit)
            ShowStationIdHint();
        return true; // rejected
    }
    return false;
}

void TfrmLogin::PasteStationId()
{
    const QString pasted = QGuiApplication::clipboard()->text();
    QString digits;
    for (const QChar c : pasted)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    // Room is 5 minus the characters that survive the insert. With "123" holding "23" selected,
    // room is 5 - (3 - 2) = 4.
    const qsizetype room = 5 - (edtStationID->text().size() - edtStationID->selectedText().size());
    // Digits beyond the room are dropped without a hint; a negative room inserts nothing.
    edtStationID->insert(digits.left(qMax<qsizetype>(0, room)));
    // Trimming keeps surrounding spaces or a trailing newline from raising the hint. "4-5-6-7"
    // gives 4 digits against 7 characters, so the hint shows.
    if (digits.size() != pasted.trimmed().size())
        ShowStationIdHint();
}

void TfrmLogin::ShowStationIdHint()
{
    // Shows the hint as a tooltip just below the box's left edge.
    QToolTip::showText(edtStationID->mapToGlobal(QPoint(0, edtStationID->height())), StationIdHint, edtStationID);
}

// Clears and focuses the password box so the next attempt starts from an empty password.
void TfrmLogin::ShowRefusal(const QString &reason)
{
    lblTip->setText(reason);
    edtPassword->clear();
    edtPassword->setFocus();
}

void TfrmLogin::StationIdKeyUp(QKeyEvent *event)
{
    // Every release bumps the generation, even one that starts no lookup, so replies to older text
    // are dropped in StationLookupDone.
    ++m_keyGeneration;
    if (IsEnter(event->key()) || event->key() == Qt::Key_Down)
        edtUserName->setFocus();
    // When the text is not a station ID, the tip falls back to the connection state. Without a
    // connection no lookup is made.
    if (!IsStationIdText(edtStationID->text())) {
        lblTip->setText(m_connected ? QStringLiteral("云服务器连接正常!")
                                    : QStringLiteral("服务器不能访问...,点击重连!"));
        return;
    }
    if (m_connected)
        StartStationLookup();
}

void TfrmLogin::UserNameKeyUp(QKeyEvent *event)
{
    if (IsEnter(event->key()) || event->key() == Qt::Key_Down)
        edtPassword->setFocus();
    else if (event->key() == Qt::Key_Up)
        edtStationID->setFocus();
}

void TfrmLogin::PasswordKeyUp(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up)
        edtUserName->setFocus();
    else if (IsEnter(event->key()))
        OkClicked();
}

void TfrmLogin::StartStationLookup()
{
    // Only one lookup runs at a time. Releases during it just mark a pending one, which
    // StationLookupDone starts for the text the box holds then.
    if (m_lookup.IsValid()) {
        m_lookupPending = true;
        return;
    }
    const quint64 generation = m_keyGeneration;
    const QString stationId = edtStationID->text();
    auto exchange = std::make_shared<TLoginExchange>(ServerHost(), ServerPort(), m_timeoutMs);
    TaskOptions task;
    task.name = QStringLiteral("站点名称查询");
    m_lookup = RunServerTask<QString>(
        this,
        [exchange, stationId](TaskCancel &cancel) {
            // Cancelling aborts the exchange, so StopExchanges need not wait for the server's
            // timeout.
            cancel.OnCancel([exchange] { exchange->Abort(); });
            return exchange->QueryStationName(stationId);
        },
        [this, generation](QString name) { StationLookupDone(generation, name); }, task);
}

void TfrmLogin::StationLookupDone(quint64 generation, const QString &name)
{
    if (m_closing)
        return;
    // The handle is cleared first so the restart below is not taken as a running lookup and marked
    // pending again.
    m_lookup = {};
    if (m_lookupPending) {
        // Keys were released meanwhile: ask again for what the box holds now.
        m_lookupPending = false;
        if (m_connected && IsStationIdText(edtStationID->text()))
            StartStationLookup();
        return;
    }
    // Example: "12345" starts a lookup at generation 5, then a backspace makes "1234" at
    // generation 6 with no lookup. The reply for 5 is then dropped and the tip keeps the
    // connection text.
    if (generation != m_keyGeneration)
        return;
    lblTip->setText(QStringLiteral("砂浆站点:") + name);
    emit StationNameShown(name);
}

void TfrmLogin::ExitClicked()
{
    // m_closing is set before cancelling so any reply still delivered is ignored.
    m_closing = true;
    StopExchanges();
    reject();
}

void TfrmLogin::OkClicked()
{
    if (m_passwordLoading)
        return; // the remembered password is still on its way
    // Checks run in this order: password still loading (silent), empty fields (a message box), no
    // connection (tip text), a login already busy (silent).
    if (edtStationID->text().isEmpty() || edtUserName->text().isEmpty() || edtPassword->text().isEmpty()) {
        ShowInformation(this, QStringLiteral("站点编号,用户名,密码三者不能为空!"));
        return;
    }
    if (!m_connected) {
        lblTip->setText(QStringLiteral("服务器未连通,不能登录!"));
        return;
    }
    if (m_busy)
        return;
    m_busy = true;
    StartLogin();
}

void TfrmLogin::StartLogin()
{
    // The entered values are kept in members so LoginDone can store them after the reply, whatever
    // the boxes hold by then.
    m_loginStation = edtStationID->text();
    m_loginUser = edtUserName->text();
    m_loginPassword = edtPassword->text();
    auto exchange = std::make_shared<TLoginExchange>(ServerHost(), ServerPort(), m_timeoutMs);
    // The worker captures its own copies and never touches the members or the boxes.
    const QString station = m_loginStation, user = m_loginUser, password = m_loginPassword;
    TaskOptions task;
    // The busy callback disables OK and shows the busy cursor for as long as the task runs.
    task.busy = [this](bool busy) { SetLoginRunning(busy); };
    task.name = QStringLiteral("登录");
    m_login = RunServerTask<TLoginOutcome>(
        this,
        [exchange, station, user, password](TaskCancel &cancel) {
            cancel.OnCancel([exchange] { exchange->Abort(); });
            return exchange->Login(station, user, password);
        },
        [this](TLoginOutcome outcome) { LoginDone(outcome); }, task);
}

void TfrmLogin::LoginDone(const TLoginOutcome &outcome)
{
    // A window closed while the exchange ran ignores its reply, and nothing is applied or stored.
    if (m_closing)
        return; // the window was closed while the exchange ran
    m_login = {};

    // The outcome is applied to the login info and role manager for every status, before any
    // message is shown.
    ApplyLoginOutcome(outcome, LoginInfo(), RoleManage());
    switch (outcome.Status) {
    case TLoginStatus::Refused:
        TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("登录不成功!"),
                              QStringLiteral("登录信息不正确(用户ID或用户名和密码)"), TfrmShowMessage::OkOnly);
        break;
    case TLoginStatus::NoReply:
        // Nothing arrived: a failed login, never an empty acceptance.
        TfrmShowMessage::Show(this, QStringLiteral("提示"), QStringLiteral("登录不成功!"), LoginNoReplyText(),
                              TfrmShowMessage::OkOnly);
        break;
    case TLoginStatus::AlreadyLoggedIn:
        ShowInformation(this, QStringLiteral("当前帐号已经登录,禁止重复登录"));
        break;
    case TLoginStatus::Accepted:
        break;
    }
    // Credentials are stored after every reply while "remember" is checked, including a refused
    // login.
    if (chkRemember->Checked())
        SaveStoredLogin(m_loginStation, m_loginUser, m_loginPassword, CredentialStore());
    m_loginPassword.clear();
    // Starts the one-second wait that clears m_busy.
    Timer1->start();
    if (outcome.Status == TLoginStatus::Accepted)
        accept();
    // Emitted for every status, after accept() on success.
    emit LoginAttemptDone(outcome.Status);
}

void TfrmLogin::SetLoginRunning(bool running)
{
    btnOk->SetEnabled(!running);
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void TfrmLogin::StopExchanges()
{
    // Cancelling aborts the exchanges at once; their results are then dropped.
    m_login.Cancel();
    m_lookup.Cancel();
    m_login = {};
    // Empty handles make IsValid false, so a later StartStationLookup starts fresh instead of
    // marking pending.
    m_lookup = {};
}

void TfrmLogin::CloseButtonClicked()
{
    // The title bar's close button leaves the same way as "退出": the exchanges are stopped and the
    // dialog rejects.
    ExitClicked();
}

void TfrmLogin::keyPressEvent(QKeyEvent *event)
{
    // No cancel button on this window: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Other keys keep the dialog's default handling.
    TBorderlessDialog::keyPressEvent(event);
}

void TfrmLogin::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A failed background load paints the plain accent colour so the controls still have a
    // backdrop.
    if (m_background.isNull())
        painter.fillRect(rect(), Accent);
    else
        painter.drawImage(0, 0, m_background);
}
