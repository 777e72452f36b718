/*
 * Keeps one live progress line at the bottom of a terminal while ordinary lines scroll above it.
 * Line and Output erase the live line, write their text and draw it again; Transient, Begin and
 * Advance just change the stored label or position and ask for a redraw. Without a terminal
 * nothing live is drawn, and Line and Output still write.
 */
#include "TTerminalProgress.h"

#include "TerminalText.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Redrawing more often than this only costs time: a person cannot read it.
constexpr std::chrono::milliseconds kRedrawInterval{100};
// An upper limit; narrower terminals get a quarter of their width, but at least 4 cells.
constexpr int kBarWidth = 24;
constexpr int kDefaultWidth = 80;

} // namespace

TTerminalProgress::TTerminalProgress(std::FILE* stream)
    : TTerminalProgress(stream, ::isatty(::fileno(stream)) == 1) {}

TTerminalProgress::TTerminalProgress(std::FILE* stream, bool interactive)
    : stream_(stream), interactive_(interactive) {}

TTerminalProgress::~TTerminalProgress() {
    End();
}

void TTerminalProgress::Line(const std::string& text) {
    ClearLiveLine();
    // Server replies come with their CR LF; here they end a line of ours.
    const size_t end = text.find_last_not_of("\r\n");
    // For "ok\r\n" end is 1, so two characters are kept; text made up of line breaks alone becomes
    // an empty line.
    const std::string line =
        PrintableText(std::string_view(text).substr(0, end == std::string::npos ? 0 : end + 1));
    std::fwrite(line.data(), 1, line.size(), stream_);
    std::fputc('\n', stream_);
    if (active_ || !label_.empty()) {
        Redraw(true);
    }
    std::fflush(stream_);
}

void TTerminalProgress::Output(std::FILE* out, const std::string& text) {
    // Noted before clearing, which resets the flag.
    const bool redraw = liveLineShown_;
    ClearLiveLine();
    // Both streams may lead to the same terminal, so the erasing must get there before the text
    // does.
    std::fflush(stream_);
    const std::string line = PrintableText(text);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
    if (redraw) {
        Redraw(true);
    }
}

void TTerminalProgress::Transient(const std::string& text) {
    if (!interactive_) {
        return;
    }
    label_ = PrintableText(text);
    Redraw(false);
}

void TTerminalProgress::Begin(int64_t maximum) {
    active_ = true;
    maximum_ = std::max<int64_t>(maximum, 0);
    position_ = 0;
    Redraw(true);
}

void TTerminalProgress::Advance(int64_t position) {
    // With no known maximum there is nothing to clamp to, and the position serves as a plain
    // counter.
    position_ = maximum_ > 0 ? std::clamp<int64_t>(position, 0, maximum_) : position;
    Redraw(false);
}

void TTerminalProgress::End() {
    ClearLiveLine();
    active_ = false;
    label_.clear();
    std::fflush(stream_);
}

void TTerminalProgress::Redraw(bool force) {
    if (!interactive_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // A skipped draw loses no state: label and position are stored already and appear with the
    // next one.
    if (!force && now - drawnAt_ < kRedrawInterval) {
        return;
    }
    drawnAt_ = now;
    const int width = TerminalWidth();
    const std::string bar = active_ ? BarText(width) : std::string();
    // The label gives way to the bar; the line must never wrap, or the next
    // carriage return would leave the first half behind.
    const int room = std::max(0, width - 1 - static_cast<int>(bar.size()) - 1);
    // At width 80 the bar text takes 28 columns, which leaves 50 for the label. Padding to that
    // length keeps the bar in place when labels differ in length.
    std::string line = label_.substr(0, static_cast<size_t>(room));
    line.resize(static_cast<size_t>(room), ' ');
    std::fputs("\r", stream_);
    std::fputs(line.c_str(), stream_);
    std::fputs(bar.c_str(), stream_);
    std::fputs("\x1b[K", stream_);
    std::fflush(stream_);
    liveLineShown_ = true;
}

std::string TTerminalProgress::BarText(int width) const {
    if (maximum_ <= 0) {
        return " " + std::to_string(position_);
    }
    const int barWidth = std::min(kBarWidth, std::max(4, width / 4));
    // Computed as double, since position times width could overflow an integer. Position 50 of 200
    // with 20 cells fills 5 and shows 25%.
    const int filled =
        static_cast<int>(static_cast<double>(position_) * barWidth / static_cast<double>(maximum_));
    const int percent =
        static_cast<int>(static_cast<double>(position_) * 100 / static_cast<double>(maximum_));
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
    return " [" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(barWidth - filled), '-') + "] " + percentText;
}

void TTerminalProgress::ClearLiveLine() {
    if (liveLineShown_) {
        std::fputs("\r\x1b[K", stream_);
        liveLineShown_ = false;
    }
}

int TTerminalProgress::TerminalWidth() const {
    winsize size{};
    // Asked at each draw, so a resized window is followed. A failed query or a width of 10 or less
    // falls back to 80.
    if (::ioctl(::fileno(stream_), TIOCGWINSZ, &size) == 0 && size.ws_col > 10) {
        return size.ws_col;
    }
    return kDefaultWidth;
}
