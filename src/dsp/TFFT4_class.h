// FFT overlap-add processor (placeholder until the engine lands; only its lifetime is used here).
#pragma once

namespace tavo {

class TFFT4_class {
 public:
  virtual ~TFFT4_class() = default;
};

}  // namespace tavo
