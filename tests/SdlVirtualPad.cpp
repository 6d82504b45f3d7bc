/*
 * Plugs software joysticks into SDL and passes the events they cause to an SdlInput. A test calls
 * startJoysticks before it makes a VirtualPad, moves the controls with the setters, then pumps so
 * that SDL reads them and queues events. The three constructors share attach, which reports
 * failure through error_ instead of throwing; handle_ is then null, and the setters and pullOut do
 * nothing.
 */
#include "SdlVirtualPad.h"

#include <SDL.h>

namespace hb::sdl {

// The header writes these numbers out by hand; the build stops here if they differ from SDL's.
static_assert(VirtualPad::HatUp == SDL_HAT_UP && VirtualPad::HatRight == SDL_HAT_RIGHT && VirtualPad::HatDown == SDL_HAT_DOWN &&
              VirtualPad::HatLeft == SDL_HAT_LEFT);
static_assert(int{VirtualPad::ButtonA} == SDL_CONTROLLER_BUTTON_A && int{VirtualPad::ButtonB} == SDL_CONTROLLER_BUTTON_B &&
              int{VirtualPad::ButtonLeftShoulder} == SDL_CONTROLLER_BUTTON_LEFTSHOULDER &&
              int{VirtualPad::ButtonDpadUp} == SDL_CONTROLLER_BUTTON_DPAD_UP && int{VirtualPad::ButtonDpadDown} == SDL_CONTROLLER_BUTTON_DPAD_DOWN &&
              int{VirtualPad::ButtonDpadLeft} == SDL_CONTROLLER_BUTTON_DPAD_LEFT &&
              int{VirtualPad::ButtonDpadRight} == SDL_CONTROLLER_BUTTON_DPAD_RIGHT &&
              int{VirtualPad::StandardButtons} == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1);
// StandardAxes is a count, one more than the last axis: 5 + 1 = 6.
static_assert(int{VirtualPad::AxisLeftX} == SDL_CONTROLLER_AXIS_LEFTX && int{VirtualPad::AxisLeftY} == SDL_CONTROLLER_AXIS_LEFTY &&
              int{VirtualPad::AxisRightX} == SDL_CONTROLLER_AXIS_RIGHTX && int{VirtualPad::AxisRightY} == SDL_CONTROLLER_AXIS_RIGHTY &&
              int{VirtualPad::AxisTriggerRight} == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
              int{VirtualPad::StandardAxes} == SDL_CONTROLLER_AXIS_TRIGGERRIGHT + 1);

namespace {

// The open hardware vendor code, with a product code of our own for every
// mapped pad: the mapping's GUID is made from the two, and no two pads given
// different mappings may share one.
constexpr Uint16 kMappedVendor = 0x1209;
// Moves on with each mapped pad and is not reset: the first gets 0xb000, the second 0xb001.
Uint16 nextMappedProduct = 0xb000;

}  // namespace

// The game-controller subsystem brings SDL's joystick and event subsystems up with it. `error` is
// written only on failure.
bool startJoysticks(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

// SDL counts starts, so each successful startJoysticks needs one call of this. Pads must be pulled
// out first, because SDL frees their handles when the joysticks shut down.
void stopJoysticks() { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }

int joystickCount() { return SDL_NumJoysticks(); }

void pumpEvents(SdlInput& input) {
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) input.handleEvent(e);
}

std::vector<front::Action> pumpPadActions(SdlInput& input) {
    std::vector<front::Action> actions;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        // The input device takes in each event before padAction reads it; actions keep the order
        // of the queue.
        input.handleEvent(e);
        if (const std::optional<front::Action> a = input.padAction(e)) actions.push_back(*a);
    }
    return actions;
}

VirtualPad::VirtualPad(int axes, int buttons, int hats) { attach(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats, ""); }

VirtualPad::VirtualPad(int axes, int buttons, int hats, const std::string& mapping) {
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, hats, mapping);
}

// No hats: the d-pad of a standard pad is its buttons 11 to 14.
VirtualPad::VirtualPad(Standard) { attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, StandardAxes, StandardButtons, 0, ""); }

void VirtualPad::attach(int type, int axes, int buttons, int hats, const std::string& mapping) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = static_cast<Uint16>(axes);
    desc.nbuttons = static_cast<Uint16>(buttons);
    desc.nhats = static_cast<Uint16>(hats);
    desc.name = "Virtual joystick";
    if (type == SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
        // Every standard button and axis, in SDL's order.
        desc.name = "Virtual standard pad";
        // One bit per control: 15 buttons give 0x7fff, 6 axes give 0x3f.
        desc.button_mask = (1u << StandardButtons) - 1u;
        desc.axis_mask = (1u << StandardAxes) - 1u;
    }
    if (!mapping.empty()) {
        desc.name = "Virtual mapped pad";
        desc.vendor_id = kMappedVendor;
        desc.product_id = nextMappedProduct++;
        // A probe of the same model gives the GUID the mapping is filed
        // under; the pad itself is plugged in once the mapping is known, as
        // a pad from the database would be.
        const int probe = SDL_JoystickAttachVirtualEx(&desc);
        if (probe < 0) {
            error_ = SDL_GetError();
            return;
        }
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(probe), guid, sizeof guid);
        // The probe has to go before the real pad comes, or SDL would see two joysticks of this
        // model.
        SDL_JoystickDetachVirtual(probe);
        // A line of the database ends with a comma; SDL adds its own fields after it.
        std::string line = std::string(guid) + "," + desc.name + "," + mapping;
        if (line.back() != ',') line += ',';
        // SDL gives 1 for a new mapping and 0 for an updated one, so only a negative result is a
        // failure.
        if (SDL_GameControllerAddMapping(line.c_str()) < 0) {
            error_ = std::string("the mapping was refused (") + SDL_GetError() + ")";
            return;
        }
    }
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        error_ = SDL_GetError();
        return;
    }
    // A device index shifts when other joysticks come or go; the instance ID stays with this pad,
    // so pullOut can find it again.
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    handle_ = SDL_JoystickOpen(index);
    if (handle_ == nullptr) error_ = SDL_GetError();
}

VirtualPad::~VirtualPad() { pullOut(); }

void VirtualPad::pullOut() {
    if (handle_ == nullptr) return;
    // Looks up the pad's present index, which may differ from the one attach got.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    // The handle outlives the detaching and must be closed on its own; clearing it makes a second
    // call, such as the destructor's, harmless.
    SDL_JoystickClose(handle_);
    handle_ = nullptr;
}

void VirtualPad::setAxis(int axis, int16_t value) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualAxis(handle_, axis, value);
}

void VirtualPad::setButton(int button, bool down) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualButton(handle_, button, down ? 1 : 0);
}

// `directions` is a sum of Hat bits: HatUp | HatRight is 3, the upper right diagonal, and 0
// centres the hat.
void VirtualPad::setHat(int hat, uint8_t directions) {
    if (handle_ != nullptr) SDL_JoystickSetVirtualHat(handle_, hat, directions);
}

}  // namespace hb::sdl
