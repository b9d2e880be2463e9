// FFT 2x block processor (placeholder until the engine lands; only its lifetime is used here).
#pragma once

namespace tavo {

class TFFT2_class {
 public:
  virtual ~TFFT2_class() = default;
};

}  // namespace tavo
