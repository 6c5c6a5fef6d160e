// The line's bytes turned into the screen's control functions, as a VT102 reads them: C0
// controls are carried out even in the middle of a sequence, CAN and SUB abandon one, ESC
// starts a new one. Sequences it does not know, and strings (OSC, DCS, APC, PM, SOS) up to
// their end, are dropped whole, so that nothing of them lands on the screen.
#pragma once
#include "programs/kvterm/screen.h"

namespace kvterm {

class Parser {
public:
    void feed(u8 byte, Screen& screen);

private:
    enum class State : u8 { Ground, Escape, EscapeIntermediate, Csi, CsiIgnore, String };
    static constexpr int kMostParams = 16;
    static constexpr u16 kMostParamValue = 16383;

    void control(u8 byte, Screen& screen);
    void escape(u8 final, Screen& screen);
    void escapeIntermediate(u8 final, Screen& screen);
    void csi(u8 final, Screen& screen);
    void startCsi();
    // Parameter i, with 0 or missing taken as `otherwise`.
    int param(int i, int otherwise) const;

    State state_ = State::Ground;
    u8 intermediate_ = 0;
    u8 privateMarker_ = 0;
    u16 params_[kMostParams] = {};
    int paramCount_ = 0;
    bool paramStarted_ = false;
};

}  // namespace kvterm
