#pragma once
// The AES parameters of the data-encryption set-up: the base library's own
// type (a key and an initialisation vector, each as hex text).
#include "zezoz/EncryptAES.h"

namespace ViewBroker {

using AESParams = Zezoz::Encrypt::AESParams;

} // namespace ViewBroker
