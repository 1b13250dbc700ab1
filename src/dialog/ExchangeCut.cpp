#include "dialog/ExchangeCut.h"

bool ExchangeCut::Begin() {
    const std::lock_guard lock(m_mutex);
    m_inExchange = !m_stopped;
    return m_inExchange;
}

void ExchangeCut::End() {
    const std::lock_guard lock(m_mutex);
    if (m_inExchange && m_stopped && m_cut) {
        m_cut(false);
    }
    m_inExchange = false;
}

void ExchangeCut::Stop() {
    const std::lock_guard lock(m_mutex);
    if (!m_stopped && m_inExchange && m_cut) {
        m_cut(true);
    }
    m_stopped = true;
}

void ExchangeCut::Reset() {
    const std::lock_guard lock(m_mutex);
    m_stopped = false;
}
