// The working-directory query: always the session's folder as the client sees it.
#pragma once

#include "proxy/Operation.h"

namespace proxy {

class PwdOperation : public Operation {
public:
    using Operation::Operation;
    ~PwdOperation() override;

protected:
    void run() override;
};

}  // namespace proxy
