#include "ui/WaitForGroupListRefresh.h"

#include "store/IGroupListSurroundings.h"
#include "ui/TUiThreadGate.h"

#include <QEventLoop>
#include <thread>

namespace {

// The refresh's progress, handed from its worker to the context's thread.
class TGateGroupListSurroundings : public IGroupListSurroundings {
  public:
    TGateGroupListSurroundings(TUiThreadGate& gate, std::function<void()> connected,
                               std::function<void(int)> received)
        : gate_(gate), connected_(std::move(connected)), received_(std::move(received)) {}
    void Connected() override { gate_.Post(connected_); }
    void GroupsReceived(int32_t count) override {
        gate_.Post([this, count] { received_(count); });
    }
    // A failed LIST is told by the result; the client's own texts are not shown.
    void NntpError(const std::string&) override {}

  private:
    TUiThreadGate& gate_;
    std::function<void()> connected_;
    std::function<void(int)> received_;
};

} // namespace

cGroupListResult WaitForGroupListRefresh(TServerStore& store, const std::string& server,
                                         QObject* context, std::function<void()> connected,
                                         std::function<void(int)> received) {
    TUiThreadGate gate(context);
    TGateGroupListSurroundings surroundings(gate, std::move(connected), std::move(received));
    QEventLoop loop;
    cGroupListResult result;
    std::thread worker([&] {
        result = RefreshGroupList(store, server, surroundings);
        // Handed over after every progress call, so all of them have run
        // when the loop ends, and nothing of the gate is left pending.
        gate.Post([&loop] { loop.quit(); });
    });
    loop.exec();
    worker.join();
    gate.Close();
    return result;
}
