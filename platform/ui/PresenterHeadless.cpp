/*
 * Writes the texts of each composed frame as one line on standard output, comparing it with the
 * last line printed so that an unchanged screen stays silent.
 */
#include "platform/ui/Presenter.h"

#include "platform/ui/Text.h"

#include <cstdio>

namespace ui {

namespace {

class CHeadlessPresenter : public IPresenter {
public:
    void Present(const CScreenFrame& frame) override {
        std::string strLine;
        for (const CPaintedText& text : frame.m_vTexts) {
            std::string str = ToU8(text.m_strText);
            // Line breaks become spaces, so that one frame is always one line of output.
            for (char& c : str)
                if (c == '\r' || c == '\n') c = ' ';
            if (!strLine.empty()) strLine += " | ";
            strLine += str;
        }
        if (strLine == m_strLast) return;
        m_strLast = strLine;
        std::printf("[screen] %s\n", strLine.c_str());
        // Flushed at once, as output to a pipe would otherwise wait in the buffer.
        std::fflush(stdout);
    }

    void BringToFront() override {
        std::printf("[screen] brought to the front\n");
        std::fflush(stdout);
    }

private:
    std::string m_strLast;
};

}  // namespace

std::unique_ptr<IPresenter> CreateHeadlessPresenter() { return std::make_unique<CHeadlessPresenter>(); }

}  // namespace ui
