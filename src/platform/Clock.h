// The system clock in whole seconds, as the time estimate and the closing lines use it.
#pragma once

namespace tavo {
long long now_seconds();
}
