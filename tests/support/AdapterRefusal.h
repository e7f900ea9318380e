// What a start says when edge shows no usable adapter: "in use" where the system lists one, how to
// install one where it lists none (a fresh wine prefix, a Linux without the TUN module).
#pragma once

#include "host/host.h"

#include "edge/EdgeRunner.h"
#include "edge/InputRules.h"

#include <QString>

inline QString unusable_adapter_refusal() {
    const AdapterProbe probe =
        host::check_tap_interface() ? AdapterProbe::Missing : AdapterProbe::NotInstalled;
    return QString::fromStdString(start_refusal(probe, {}).value_or(std::string()));
}
