// Draws every icon the windows use and writes them as PNG files, so the
// program needs neither an icon theme nor an SVG renderer at run time.
//
//   cmake -S tools/icongen -B build-icongen -G Ninja && cmake --build build-icongen
//   QT_QPA_PLATFORM=offscreen build-icongen/icongen src/ui/icons/
//
// The application icon also goes into hicolor/<N>x<N>/apps/ in every size a
// desktop's menus, docks and file managers ask for; cmake --install puts
// that tree under share/icons/hicolor.
//
// The toolbar pictures are designed on a 16 x 16 grid with 1-unit strokes on
// half units, so they stay sharp both at 16 pixels and doubled to 32. Every
// picture also comes drawn at twice its size as NAME@2x.png, which Qt picks
// on a high-DPI screen instead of scaling the small one up.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter&)>;

QPen Outline(const QColor& colour, qreal width = 1.0) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QLinearGradient Vertical(qreal top, qreal bottom, const QColor& from, const QColor& to) {
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    return gradient;
}

// A green arrow pointing down; x is its centre, top and bottom its ends.
void DownArrow(QPainter& p, qreal x, qreal top, qreal bottom) {
    const qreal head = (bottom - top) * 0.45;
    const QPolygonF arrow({{x - 1.5, top},
                           {x + 1.5, top},
                           {x + 1.5, bottom - head},
                           {x + 3.5, bottom - head},
                           {x, bottom},
                           {x - 3.5, bottom - head},
                           {x - 1.5, bottom - head}});
    p.setPen(Outline(QColor("#1d5e26")));
    p.setBrush(Vertical(top, bottom, QColor("#6fd36f"), QColor("#24902f")));
    p.drawPolygon(arrow);
}

void Page(QPainter& p, const QRectF& r) {
    p.setPen(Outline(QColor("#5a6070")));
    p.setBrush(Vertical(r.top(), r.bottom(), Qt::white, QColor("#e4e8ee")));
    p.drawRect(r);
}

void TextLines(QPainter& p, qreal left, qreal right, qreal top, int count, const QColor& colour) {
    for (int i = 0; i < count; ++i) {
        p.fillRect(QRectF(left, top + 2 * i, right - left, 1), colour);
    }
}

// 0: a page of header lines with an arrow bringing them in.
void FetchHeaders(QPainter& p) {
    Page(p, QRectF(1.5, 1.5, 9, 13));
    TextLines(p, 3, 9, 4, 5, QColor("#4a6fa5"));
    DownArrow(p, 11.5, 4.5, 14.5);
}

// 1: a broad arrow down into a tray, the selected files coming down.
void Decode(QPainter& p) {
    p.setPen(Outline(QColor("#4a5260")));
    p.setBrush(Vertical(10, 15, QColor("#dfe3ea"), QColor("#9aa3b3")));
    p.drawPolygon(QPolygonF({{1.5, 9.5},
                             {4.5, 9.5},
                             {5.5, 11.5},
                             {10.5, 11.5},
                             {11.5, 9.5},
                             {14.5, 9.5},
                             {14.5, 14.5},
                             {1.5, 14.5}}));
    p.setPen(Outline(QColor("#1d5e26")));
    p.setBrush(Vertical(1.5, 12, QColor("#6fd36f"), QColor("#24902f")));
    p.drawPolygon(
        QPolygonF({{6, 1.5}, {10, 1.5}, {10, 6.5}, {13, 6.5}, {8, 12}, {3, 6.5}, {6, 6.5}}));
}

// A white tick on a green badge: the main list's mark of a row whose file
// is already in the download folder.
void Downloaded(QPainter& p) {
    p.setPen(Outline(QColor("#1d5e26")));
    p.setBrush(Vertical(1.5, 14.5, QColor("#6fd36f"), QColor("#24902f")));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    QPen tick(Qt::white, 2);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    p.setPen(tick);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({{4.5, 8.5}, {7, 11}, {11.5, 5.5}}));
}

// A page with a folded corner, the base of the binary and of the document types.
void DogEaredPage(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(2.5, 1.5);
    sheet.lineTo(10.5, 1.5);
    sheet.lineTo(13.5, 4.5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(2.5, 14.5);
    sheet.closeSubpath();
    p.setPen(Outline(QColor("#5a6070")));
    p.setBrush(Vertical(1, 15, Qt::white, QColor("#e4e8ee")));
    p.drawPath(sheet);
    p.setBrush(QColor("#c9d0dc"));
    p.drawPolygon(QPolygonF({{10.5, 1.5}, {10.5, 4.5}, {13.5, 4.5}}));
}

// 2: a binary file, a page with a bit pattern.
void Binary(QPainter& p) {
    DogEaredPage(p);
    const char* bits[] = {"1011", "0110", "1101", "0101"};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const QColor colour = bits[row][col] == '1' ? QColor("#3b5fa0") : QColor("#9fb4d8");
            p.fillRect(QRectF(4 + 2 * col, 6 + 2 * row, 1, 1), colour);
        }
    }
}

// 3: a server tower.
void Servers(QPainter& p) {
    p.setPen(Outline(QColor("#3f444c")));
    QLinearGradient side(3, 0, 13, 0);
    side.setColorAt(0, QColor("#eef0f3"));
    side.setColorAt(1, QColor("#9aa0aa"));
    p.setBrush(side);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.fillRect(QRectF(5, 3, 6, 1), QColor("#3f444c"));
    p.fillRect(QRectF(5, 5, 6, 1), QColor("#3f444c"));
    p.fillRect(QRectF(5, 7, 6, 1), QColor("#7a818c"));
    p.fillRect(QRectF(5, 12, 2, 1), QColor("#2fd24a"));
    p.fillRect(QRectF(9, 12, 2, 1), QColor("#f0a020"));
    p.fillRect(QRectF(2, 14.5, 12, 1), QColor("#3f444c"));
}

// 4: a magnifying glass.
void Search(QPainter& p) {
    QPen handle(QColor("#5a3a1a"), 2.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(handle);
    p.drawLine(QPointF(9.8, 9.8), QPointF(14, 14));
    QRadialGradient glass(QPointF(5.5, 5.5), 5);
    glass.setColorAt(0, QColor(255, 255, 255, 230));
    glass.setColorAt(1, QColor(120, 170, 230, 200));
    p.setPen(QPen(QColor("#3a3f48"), 1.5));
    p.setBrush(glass);
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
}

// 5: the information sign.
void About(QPainter& p) {
    QRadialGradient disc(QPointF(6, 5), 9);
    disc.setColorAt(0, QColor("#6fa4ec"));
    disc.setColorAt(1, QColor("#1f55a8"));
    p.setPen(Outline(QColor("#163d78")));
    p.setBrush(disc);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 4.5), 1.2, 1.2);
    p.fillRect(QRectF(7, 6.5, 2, 5), Qt::white);
    p.fillRect(QRectF(6, 11.5, 4, 1), Qt::white);
}

// 6: a red stop sign.
void Stop(QPainter& p) {
    const QPolygonF octagon({{5.5, 1.5},
                             {10.5, 1.5},
                             {14.5, 5.5},
                             {14.5, 10.5},
                             {10.5, 14.5},
                             {5.5, 14.5},
                             {1.5, 10.5},
                             {1.5, 5.5}});
    p.setPen(Outline(QColor("#7a1010")));
    p.setBrush(Vertical(1, 15, QColor("#f25a5a"), QColor("#b81818")));
    p.drawPolygon(octagon);
    p.fillRect(QRectF(4, 7, 8, 2), Qt::white);
}

void Folder(QPainter& p, qreal top) {
    p.setPen(Outline(QColor("#8a6410")));
    p.setBrush(QColor("#e0a82a"));
    p.drawPolygon(QPolygonF(
        {{1.5, top}, {6.5, top}, {7.5, top + 1}, {14.5, top + 1}, {14.5, 14.5}, {1.5, 14.5}}));
    p.setBrush(Vertical(top + 2, 15, QColor("#ffe07a"), QColor("#f0b830")));
    p.drawRect(QRectF(1.5, top + 2, 13, 14.5 - top - 2));
}

// 7: a folder with the arrow of downloaded files.
void BrowseDownloads(QPainter& p) {
    Folder(p, 4.5);
    DownArrow(p, 8, 1.5, 11.5);
}

// 8: two speech bubbles, a discussion group.
void Newsgroup(QPainter& p) {
    p.setPen(Outline(QColor("#2d5a8a")));
    p.setBrush(Vertical(1, 9, QColor("#cfe3fa"), QColor("#8fb8e8")));
    p.drawRect(QRectF(5.5, 1.5, 9, 6));
    QPainterPath front;
    front.moveTo(1.5, 5.5);
    front.lineTo(10.5, 5.5);
    front.lineTo(10.5, 11.5);
    front.lineTo(5.5, 11.5);
    front.lineTo(2.5, 14.5);
    front.lineTo(3.5, 11.5);
    front.lineTo(1.5, 11.5);
    front.closeSubpath();
    p.setPen(Outline(QColor("#4a5060")));
    p.setBrush(Vertical(5, 12, Qt::white, QColor("#e6eaf0")));
    p.drawPath(front);
    TextLines(p, 3, 9, 7, 2, QColor("#6a7385"));
}

// The warning of the error report window, drawn on a 32 grid.
void Warning(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(16, 2.5);
    triangle.lineTo(30.5, 28.5);
    triangle.lineTo(1.5, 28.5);
    triangle.closeSubpath();
    QPen pen(QColor("#7a5c00"), 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Vertical(2, 29, QColor("#fff07a"), QColor("#f5c000")));
    p.drawPath(triangle);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#1a1a1a"));
    p.drawRoundedRect(QRectF(14.25, 10, 3.5, 11), 1.5, 1.5);
    p.drawEllipse(QPointF(16, 24.5), 2, 2);
}

// The application: a folded newspaper, drawn on a 32 grid.
void Newspaper(QPainter& p) {
    // The back half of the sheet shows below and to the right of the fold.
    p.setPen(Outline(QColor("#5a5f68")));
    p.setBrush(Vertical(6, 31, QColor("#d9dde3"), QColor("#b4bac4")));
    p.drawPolygon(QPolygonF({{9.5, 6.5}, {29.5, 8.5}, {28.5, 30.5}, {7.5, 29.5}}));
    p.setBrush(Vertical(2, 28, QColor("#fbfaf5"), QColor("#e6e3d8")));
    p.drawRect(QRectF(3.5, 2.5, 21, 25));
    // The fold: the sheet's right edge is shaded.
    QLinearGradient fold(20, 0, 24, 0);
    fold.setColorAt(0, QColor(0, 0, 0, 0));
    fold.setColorAt(1, QColor(0, 0, 0, 50));
    p.fillRect(QRectF(20, 3, 4, 24), fold);
    p.fillRect(QRectF(6, 5, 16, 3), QColor("#1e1e1e"));
    p.fillRect(QRectF(6, 9, 16, 1), QColor("#8a8a8a"));
    TextLines(p, 6, 13, 12, 7, QColor("#7a7f88"));
    p.fillRect(QRectF(15, 12, 7, 6), QColor("#6d8fb8"));
    p.fillRect(QRectF(15, 15, 7, 3), QColor("#4f7a4a"));
    TextLines(p, 15, 22, 20, 3, QColor("#7a7f88"));
}

// The download window: a file dropping into a tray, drawn on a 32 grid.
void Download(QPainter& p) {
    p.save();
    p.translate(6, 0);
    p.scale(1.25, 1.25);
    Binary(p);
    p.restore();
    p.setPen(Outline(QColor("#4a3a20")));
    p.setBrush(Vertical(18, 30, QColor("#d9b67a"), QColor("#8a6a3a")));
    p.drawPolygon(QPolygonF({{1.5, 18.5},
                             {8.5, 18.5},
                             {10.5, 22.5},
                             {21.5, 22.5},
                             {23.5, 18.5},
                             {30.5, 18.5},
                             {30.5, 29.5},
                             {1.5, 29.5}}));
    p.save();
    p.translate(4, 1);
    p.scale(1.5, 1.5);
    DownArrow(p, 8, 1.5, 13.5);
    p.restore();
}

// ---- File types of the downloads browser, 16 x 16 -------------------------

// 0: any other file, a blank page.
void TypeOther(QPainter& p) {
    DogEaredPage(p);
}

// 1: a text file, a page with lines of text.
void TypeText(QPainter& p) {
    DogEaredPage(p);
    TextLines(p, 4, 12, 6, 4, QColor("#4a5568"));
}

// 2: an archive, a stack of folders.
void TypeArchive(QPainter& p) {
    const QColor edges[] = {QColor("#8a6410"), QColor("#8a6410"), QColor("#7a5608")};
    const QColor fills[] = {QColor("#f6d77a"), QColor("#efc24a"), QColor("#e0a82a")};
    for (int i = 0; i < 3; ++i) {
        const qreal top = 2.5 + 4 * i;
        p.setPen(Outline(edges[i]));
        p.setBrush(fills[i]);
        p.drawPolygon(QPolygonF({{1.5 + i, top},
                                 {5.5 + i, top},
                                 {6.5 + i, top + 1},
                                 {12.5 + i, top + 1},
                                 {12.5 + i, top + 4},
                                 {1.5 + i, top + 4}}));
    }
}

// 3: a picture, a framed portrait.
void TypeImage(QPainter& p) {
    p.setPen(Outline(QColor("#6b4a1a")));
    p.setBrush(Vertical(1, 15, QColor("#d9a650"), QColor("#9a6a24")));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Outline(QColor("#7a6040")));
    p.setBrush(Vertical(3, 13, QColor("#bfe0ff"), QColor("#eaf4ff")));
    p.drawRect(QRectF(3.5, 3.5, 9, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#2f4f8f"));
    p.drawEllipse(QPointF(8, 13), 3.5, 3); // shoulders
    p.setBrush(QColor("#f1c9a0"));
    p.drawEllipse(QPointF(8, 7.2), 1.9, 2.1); // head
    p.fillRect(QRectF(3, 12.5, 10, 0.5), QColor("#7a6040"));
}

// 4: a sound, an orange lightning bolt.
void TypeSound(QPainter& p) {
    const QPolygonF bolt(
        {{9.5, 0.5}, {3.5, 8.5}, {7.5, 8.5}, {5.5, 15.5}, {12.5, 6.5}, {8.5, 6.5}, {10.5, 0.5}});
    QPen pen(QColor("#9a4a00"), 1.0);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Vertical(0, 16, QColor("#ffd060"), QColor("#f07800")));
    p.drawPolygon(bolt);
}

// 5: a movie, a film count-down leader: a frame of film with a circle and
// the number.
void TypeMovie(QPainter& p) {
    p.setPen(Outline(QColor("#202020")));
    p.setBrush(QColor("#303030"));
    p.drawRect(QRectF(1.5, 0.5, 13, 15));
    for (int i = 0; i < 4; ++i) {
        p.fillRect(QRectF(2.5, 1.5 + 3.7 * i, 1.5, 2), QColor("#e8e8e8"));
        p.fillRect(QRectF(12, 1.5 + 3.7 * i, 1.5, 2), QColor("#e8e8e8"));
    }
    p.fillRect(QRectF(4.5, 2, 7, 12), QColor("#d8d2c0"));
    p.setPen(QPen(QColor("#202020"), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 3, 3);
    p.drawLine(QPointF(8, 2), QPointF(8, 14));
    p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
    p.setBrush(QColor(32, 32, 32, 150));
    p.setPen(Qt::NoPen);
    p.drawPie(QRectF(5, 5, 6, 6), 90 * 16, -120 * 16);
}

// 6: a RealPlayer file, a dark blue badge with a yellow play arrow.
void TypeRealPlayer(QPainter& p) {
    QRadialGradient disc(QPointF(6, 5), 9);
    disc.setColorAt(0, QColor("#3a5ab8"));
    disc.setColorAt(1, QColor("#0c1f5c"));
    p.setPen(Outline(QColor("#08153f")));
    p.setBrush(disc);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    p.setPen(Outline(QColor("#8a6a00"), 0.6));
    p.setBrush(QColor("#ffd21e"));
    p.drawPolygon(QPolygonF({{6, 4.5}, {11.5, 8}, {6, 11.5}}));
}

// 7: a program, a window with a title bar.
void TypeExecutable(QPainter& p) {
    p.setPen(Outline(QColor("#34405a")));
    p.setBrush(QColor("#f4f6fa"));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    p.fillRect(QRectF(2, 3, 12, 3), Vertical(3, 6, QColor("#4a78c8"), QColor("#1f4a98")));
    p.fillRect(QRectF(11, 3.8, 2, 1.5), QColor("#e8ecf4"));
    p.fillRect(QRectF(3.5, 8, 5, 1), QColor("#8a93a3"));
    p.fillRect(QRectF(3.5, 10, 8, 1), QColor("#8a93a3"));
}

bool RenderOnce(const QString& file, int size, qreal designGrid, const Drawing& draw) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / designGrid, size / designGrid);
    draw(p);
    p.end();
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// file and its double-size twin file@2x.
bool Render(const QString& file, int size, qreal designGrid, const Drawing& draw) {
    QString twin = file;
    twin.insert(twin.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
    const bool once = RenderOnce(file, size, designGrid, draw);
    return RenderOnce(twin, 2 * size, designGrid, draw) && once;
}

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen OUTPUT-FOLDER\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath("large") || !out.mkpath("small") || !out.mkpath("types")) {
        std::fprintf(stderr, "cannot create the output folders\n");
        return 1;
    }
    // In image-index order.
    const QList<QPair<QString, Drawing>> toolbar = {
        {"00-fetch-headers", FetchHeaders},
        {"01-decode", Decode},
        {"02-binary", Binary},
        {"03-servers", Servers},
        {"04-search", Search},
        {"05-about", About},
        {"06-stop", Stop},
        {"07-browse-downloads", BrowseDownloads},
        {"08-newsgroup", Newsgroup},
    };
    bool ok = true;
    for (const auto& [name, draw] : toolbar) {
        ok &= Render(out.filePath("large/" + name + ".png"), 32, 16, draw);
        ok &= Render(out.filePath("small/" + name + ".png"), 16, 16, draw);
    }
    // In the order of the browser's type indexes.
    const QList<QPair<QString, Drawing>> types = {
        {"00-other", TypeOther},           {"01-text", TypeText},
        {"02-archive", TypeArchive},       {"03-image", TypeImage},
        {"04-sound", TypeSound},           {"05-movie", TypeMovie},
        {"06-realplayer", TypeRealPlayer}, {"07-executable", TypeExecutable},
    };
    for (const auto& [name, draw] : types) {
        ok &= RenderOnce(out.filePath("types/" + name + ".png"), 16, 16, draw);
    }
    ok &= Render(out.filePath("warning.png"), 32, 32, Warning);
    // The window icon comes in three sizes of its own.
    ok &= RenderOnce(out.filePath("newspaper16.png"), 16, 32, Newspaper);
    ok &= RenderOnce(out.filePath("newspaper32.png"), 32, 32, Newspaper);
    ok &= RenderOnce(out.filePath("newspaper64.png"), 64, 32, Newspaper);
    ok &= Render(out.filePath("download.png"), 32, 32, Download);
    ok &= Render(out.filePath("downloaded.png"), 16, 16, Downloaded);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (!out.mkpath(folder)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(out.filePath(folder)));
            return 1;
        }
        ok &= RenderOnce(out.filePath(folder + "/halvorn-zarvo.png"), size, 32, Newspaper);
    }
    return ok ? 0 : 1;
}
