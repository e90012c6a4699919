// Not a test: renders every drawn control in every state, and two windows, as PNG files for people to
// look at, into the folder named by VELK_GALLERY_DIR (default: ./gallery). It checks nothing about the
// pictures and is built as velk-gallery, outside the test run.
#include <QtTest>

#include "app/ui/TfrmDebug.h"
#include "controls/Fonts.h"
#include "controls/Pictures.h"
#include "controls/ShowMessageUnit.h"
#include "controls/T360Circle.h"
#include "controls/T360PictureButton.h"
#include "controls/T360Timer.h"
#include "controls/TCheckBoxControl.h"
#include "controls/TMessageTitleControl.h"
#include "controls/TTabControl.h"
#include "platform/Log.h"
#include "support/MouseSim.h"

#include <QPainter>
#include <QPlainTextEdit>

using namespace mousesim;

// Slots run in declaration order and each writes one or more PNG files. m_written counts them for
// the closing summary.
class TestGallery : public QObject
{
    Q_OBJECT
    QString m_dir;
    int m_written = 0;

    // Writes name.png into the gallery folder. A failed write fails the slot and shows the
    // picture's name.
    void Save(const QString &name, const QImage &image)
    {
        QVERIFY2(image.save(QDir(m_dir).filePath(name + QStringLiteral(".png"))), qPrintable(name));
        ++m_written;
    }

    // The face of a control after each step of the mouse model, side by side on one strip.
    QImage States(TDrawnControl *c, bool withDisabled = true)
    {
        QList<QImage> faces;
        // The order is idle, hovered, pressed, released while still inside, and left, then
        // disabled if asked. Each face is taken after its mouse step, so it shows the state that
        // step leaves.
        faces << c->Face();
        Enter(c);
        faces << c->Face();
        Press(c);
        faces << c->Face();
        Release(c);
        faces << c->Face();
        Leave(c);
        faces << c->Face();
        if (withDisabled) {
            c->SetEnabled(false);
            faces << c->Face();
            // The control is enabled again so any later use starts from a normal state.
            c->SetEnabled(true);
        }
        // Faces sit side by side with a 10-pixel gap. For example, six faces of a 121-wide button
        // make a 786-pixel strip.
        const int w = c->width(), h = c->height();
        QImage strip(faces.size() * (w + 10), h, QImage::Format_ARGB32_Premultiplied);
        strip.fill(QColor(225, 231, 231));
        QPainter p(&strip);
        for (int i = 0; i < faces.size(); ++i)
            p.drawImage(i * (w + 10), 0, faces[i]);
        return strip;
    }

private slots:
    void initTestCase()
    {
        // Installed before any control is drawn.
        InstallFontSubstitutions();
        // The default folder is relative to the working directory. mkpath also creates missing
        // parent folders.
        m_dir = qEnvironmentVariable("VELK_GALLERY_DIR", QStringLiteral("gallery"));
        QVERIFY(QDir().mkpath(m_dir));
    }

    void buttons()
    {
        // The parent owns the controls, so they are deleted with it when the slot returns.
        QWidget parent;
        parent.resize(400, 200);
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(225, 231, 231));
        parent.setPalette(pal);
        auto *b = new T360Button(&parent);
        b->SetCaption(QStringLiteral("确定"));
        b->SetBounds(10, 10, 121, 26);
        b->SetColor(0xFF3085C5);
        Save(QStringLiteral("T360Button"), States(b));
        auto *x = new TWinButtonClose(&parent);
        x->SetBounds(10, 50, 24, 24);
        x->SetColor(0xFF3085C5);
        Save(QStringLiteral("TWinButtonClose"), States(x));
        auto *m = new T360MainButton(&parent);
        m->SetCaption(QStringLiteral("搜罐号"));
        m->SetBounds(10, 80, 81, 25);
        m->SetColor(0xFFFF0000);
        Save(QStringLiteral("T360MainButton"), States(m));
        auto *r = new TRectButton(&parent);
        r->SetCaption(QStringLiteral("忽略"));
        r->SetBounds(10, 110, 100, 50);
        r->SetColor(0xFFFF0000);
        Save(QStringLiteral("TRectButton"), States(r));
    }

    void pictureButtons()
    {
        QWidget parent;
        parent.resize(1200, 800);
        const QStringList captions{QStringLiteral("砂浆站信息"), QStringLiteral("用户管理"),
                                   QStringLiteral("告警信息"),   QStringLiteral("历史信息"),
                                   QStringLiteral("仓桶信息"),   QStringLiteral("投放料数据"),
                                   QStringLiteral("续费"),       QStringLiteral("声音")};
        // 89 pixels wide and tall enough for eight 88-pixel slots plus a 16-pixel margin: 8 * 88 +
        // 16 = 720.
        QImage toolbar(89, 8 * 88 + 16, QImage::Format_ARGB32_Premultiplied);
        toolbar.fill(QColor(225, 231, 231));
        QPainter tp(&toolbar);
        for (int i = 0; i < 8; ++i) {
            auto *b = new T360PicButton(&parent, ToolbarImageList());
            b->SetImageIndex(i);
            b->SetCaption(captions[i]);
            b->SetBounds(8, i * 88 + 8, 73, 80);
            b->SetColor(0xFFFF0000);
            // Only the third button carries a badge, and its state strip is also saved on its own.
            if (i == 2)
                b->SetBadge(QStringLiteral("3"));
            tp.drawImage(8, i * 88 + 8, b->Face());
            if (i == 2)
                Save(QStringLiteral("T360PicButton"), States(b));
        }
        tp.end();
        Save(QStringLiteral("toolbar"), toolbar);

        const QStringList bar{QStringLiteral("admin[退出]"),
                              QStringLiteral("官方网站"),
                              QStringLiteral("地图切换"),
                              QStringLiteral("F2调试工具窗口"),
                              QString(),
                              QStringLiteral("软件升级"),
                              QStringLiteral("软件升级")};
        QImage strip(190, 7 * 45, QImage::Format_ARGB32_Premultiplied);
        strip.fill(QColor(48, 133, 197));
        QPainter sp(&strip);
        for (int i = 0; i < 7; ++i) {
            auto *b = new T360LeftPicButton(&parent, MainBarImageList());
            b->SetImageIndex(i);
            b->SetCaption(bar[i]);
            // Index 4 is 50 wide and the others are 180. Rows are 45 pixels apart with 41-pixel
            // buttons, which leaves a 4-pixel gap.
            b->SetBounds(0, i * 45, i == 4 ? 50 : 180, 41);
            sp.drawImage(0, i * 45, b->Face());
            if (i == 3)
                Save(QStringLiteral("T360LeftPicButton"), States(b));
        }
        sp.end();
        Save(QStringLiteral("titlebar"), strip);
    }

    void tankCards()
    {
        QWidget panel;
        panel.resize(1109, 700);
        const TImageList images = TankImageList(128);
        // Five cards per row at a 220-pixel pitch, with room for six rows. The 22 icons fill four
        // rows and two cards of a fifth.
        QImage sheet(5 * 220 + 20, 6 * 210 + 20, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(227, 238, 253));
        QPainter p(&sheet);
        const int icons[] = {2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 0, 7, 8};
        int j = 0;
        for (int icon : icons) {
            auto *card = new T360PictureButton(&panel, images);
            card->SetBounds(0, 0, 200, 200);
            card->SetCardColor(16641763);
            card->SetMainPicture(icon);
            // The first value varies per card, for example 6345 for icon 3. The GPS id is 1000
            // followed by the icon padded to two digits, for example 100003.
            card->SetTankData(icon * 2000 + 345, QStringLiteral("%1号罐").arg(icon), QStringLiteral("12.60"), 25,
                              icon % 2, QStringLiteral("1.54"), QStringLiteral("2024-05-06 07:08:09"),
                              QStringLiteral("1000%1").arg(icon, 2, 10, QLatin1Char('0')), QStringLiteral("在线"));
            // Only the first card is hovered, at point (10, 85).
            if (j == 0) {
                Enter(card, {10, 85});
                Move(card, {10, 85}); // "换表" in the hover colour
            }
            p.drawImage((j % 5) * 220 + 20, (j / 5) * 210 + 10, card->Face());
            ++j;
        }
        p.end();
        Save(QStringLiteral("T360PictureButton"), sheet);

        QImage icons24(24 * 30, 30, QImage::Format_ARGB32_Premultiplied);
        icons24.fill(Qt::white);
        QPainter ip(&icons24);
        const TImageList small = TankImageList(24);
        // 24 small icons at a 30-pixel pitch, each inset by 3 pixels.
        for (int i = 0; i < 24; ++i)
            ip.drawImage(i * 30 + 3, 3, small[i]);
        ip.end();
        Save(QStringLiteral("tree_icons"), icons24);
    }

    void otherControls()
    {
        QWidget parent;
        parent.resize(964, 300);
        parent.setAutoFillBackground(true);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(225, 231, 231));
        parent.setPalette(pal);

        auto *check = new TCheckBoxControl(&parent);
        check->SetCaption(QStringLiteral("记住用户信息"));
        check->SetBounds(10, 10, 132, 24);
        // The press and release inside the strip leave the box checked, so the first strip is
        // saved as checked. The extra Press makes the second strip start unchecked.
        QImage checks = States(check, false);
        Press(check); // unchecked again
        Save(QStringLiteral("TCheckBoxControl_checked"), checks);
        Save(QStringLiteral("TCheckBoxControl_unchecked"), States(check, false));

        auto *circle = new T360Circle(&parent);
        circle->SetBounds(100, 50, 50, 50);
        circle->SetColor(0xFFE3EEFD);
        // The ticks are called directly, so the picture does not depend on a running timer.
        circle->StartCounting();
        for (int i = 0; i < 12; ++i)
            circle->Tick();
        circle->StopCounting();
        Save(QStringLiteral("T360Circle"), circle->Face());

        QWidget bar;
        bar.resize(227, 33);
        bar.setAutoFillBackground(true);
        QPalette bp = bar.palette();
        bp.setColor(QPalette::Window, QColor(48, 133, 197));
        bar.setPalette(bp);
        auto *clock = new T360Timer(&bar);
        clock->SetBounds(1, 1, 31, 31);
        // A fixed time keeps the clock face independent of when the gallery runs. The 31-pixel
        // face is scaled four times, to 124.
        clock->ShowTime(QTime(15, 30, 45));
        Save(QStringLiteral("T360Timer"), clock->Face().scaled(124, 124));

        TManageTTab tabs(&parent, 5, 33);
        tabs.AddTab(QStringLiteral("全部砂浆罐"), QStringLiteral("TIME"), nullptr);
        tabs.AddTab(QStringLiteral("单只砂浆罐"), QStringLiteral("ACCESS"), nullptr);
        tabs.AddTab(QStringLiteral("上传记录"), QStringLiteral("UPLOAD"), nullptr);
        // The second tab is selected so the picture shows both a selected tab and unselected ones.
        tabs.SelectTab(1);
        Save(QStringLiteral("TTabControl"), parent.grab(QRect(0, 30, 480, 32)).toImage());

        QWidget list;
        list.resize(760, 60);
        auto *row = new TMessageTitleControl(&list, KindImageList());
        row->SetBounds(26, 5, 704, 50);
        row->SetImageIndex(3);
        row->SetWarning(QStringLiteral("缺料告警"), QStringLiteral("100003"), QStringLiteral("3号罐"),
                        QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), QStringLiteral("42"));
        // Hovered so the row is pictured in its highlighted state.
        Enter(row);
        Save(QStringLiteral("TMessageTitleControl"), list.grab().toImage());
    }

    void windows()
    {
        TfrmShowMessage two;
        two.SetTexts(QStringLiteral("提示"), QStringLiteral("确定要退出系统吗?"),
                     QStringLiteral("退出后将停止接收告警"));
        // Shown before grabbing so the picture matches the window as displayed.
        two.show();
        Save(QStringLiteral("TfrmShowMessage_two"), two.grab().toImage());
        TfrmShowMessage one;
        one.SetTexts(QStringLiteral("提示"), QStringLiteral("修改成功!"), QString());
        one.SetSingleButton(true);
        one.show();
        Save(QStringLiteral("TfrmShowMessage_one"), one.grab().toImage());

        TfrmDebug debug;
        debug.show();
        // The filter is set before logging so all eight lines at the server I/O error level appear
        // in the window.
        debug.SetFilter(LogAll);
        for (int i = 0; i < 8; ++i)
            Log(QStringLiteral("GPS通道>>读取服务器数据出错--超时:%1").arg(3000 + i), LogServerIoError);
        Save(QStringLiteral("TfrmDebug"), debug.grab().toImage());
    }

    // Prints the picture count and the absolute folder so the files can be found.
    void cleanupTestCase() { qInfo("%d pictures in %s", m_written, qPrintable(QDir(m_dir).absolutePath())); }
};

QTEST_MAIN(TestGallery)
#include "gallery.moc"
