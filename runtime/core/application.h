#pragma once
// The application as the game sees it: focus and suspension, quitting, opening addresses, the
// frame-rate target, graphics quality levels and network reachability. Hosts feed it; headless
// runs set what they need.

#include <functional>
#include <string>
#include <vector>

namespace rt {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

class Application {
public:
    static void quit();
    static bool quitRequested();

    // Hands the address to the system's browser or store; headless hosts log it.
    static void openURL(const std::string& url);
    static void setOpenURLHandler(std::function<void(const std::string&)> handler);

    static int targetFrameRate();  // -1: the platform's default
    static void setTargetFrameRate(int fps);

    static const std::vector<std::string>& qualityNames();
    static int qualityLevel();
    static void setQualityLevel(int level);

    static NetworkReachability internetReachability();
    static void setInternetReachability(NetworkReachability r);

    static bool isFocused();
    // Hosts report focus and suspension; components hear it through onApplicationFocus and
    // onApplicationPause.
    static void setFocused(bool focused);
    static void setSuspended(bool suspended);

    static void resetState();
};

}  // namespace rt
