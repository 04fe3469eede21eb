/*
 * Removes the capabilities that bypass file permission checks from the calling thread's effective
 * set, and the destructor restores the saved sets.
 */
#include "PermissionsEnforced.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The capabilities that let root ignore permission bits.
constexpr unsigned Override =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

// Version 3 uses two data words, hence the arrays of two; pid 0 means the calling thread.
bool capabilities(__user_cap_data_struct* data, bool set)
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

PermissionsEnforced::PermissionsEnforced()
{
    // A non-root user already obeys permissions, so nothing is dropped or restored.
    if (::geteuid() != 0) {
        m_active = true;
        return;
    }
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    m_saved[0] = data[0].effective;
    m_saved[1] = data[1].effective;
    // All three bits are below 32, so only the first word needs clearing.
    data[0].effective &= ~Override;
    m_dropped = capabilities(data, true);
    m_active = m_dropped;
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!m_dropped)
        return;
    __user_cap_data_struct data[2] = {};
    if (!capabilities(data, false))
        return;
    data[0].effective = m_saved[0];
    data[1].effective = m_saved[1];
    capabilities(data, true);
}
