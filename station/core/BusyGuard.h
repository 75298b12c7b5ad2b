#pragma once
// A re-entry guard flag set for the length of a block and cleared when the
// block ends, however it ends.

namespace Station {

class BusyGuard final {
public:
    explicit BusyGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~BusyGuard() { m_flag = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_flag;
};

} // namespace Station
