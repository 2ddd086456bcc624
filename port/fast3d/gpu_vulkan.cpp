// The GPU layer on Vulkan 1.3: device, probe, textures, transfer buffers,
// command buffers with fences, copies and blits. Every object records the
// serial of the last command buffer that used it; a release waits until the
// fence of that serial has signalled.
// Vulkan's records are written {sType} with every other field zero.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "port/fast3d/gpu.h"
#include "port/src/log.h"

// Entry points, loaded through SDL's loader (no link-time libvulkan).
#define GPU_VK_GLOBAL(X) X(vkCreateInstance) X(vkEnumerateInstanceVersion) X(vkEnumerateInstanceLayerProperties)
// Functions fetched with an instance in hand. vkGetDeviceProcAddr belongs here because the device
// list below is loaded through it. A new Vulkan call must be added to the list of its level before
// it can be used.
#define GPU_VK_INSTANCE(X)                                                                     \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)        \
    X(vkGetPhysicalDeviceFeatures2) X(vkGetPhysicalDeviceQueueFamilyProperties)                \
    X(vkEnumerateDeviceExtensionProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)           \
    X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceImageFormatProperties)         \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkCreateDebugUtilsMessengerEXT)                   \
    X(vkDestroyDebugUtilsMessengerEXT) X(vkDestroySurfaceKHR)                                  \
    X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)      \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR) X(vkGetPhysicalDeviceSurfacePresentModesKHR)
// Functions fetched from the device itself after vkCreateDevice. Pointers obtained this way are
// valid for that device only, and they are stored in globals, so the layer works with one device
// at a time.
#define GPU_VK_DEVICE(X)                                                                       \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkCreateImage)                \
    X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory)      \
    X(vkBindImageMemory) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateBuffer)          \
    X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkBindBufferMemory) X(vkMapMemory)   \
    X(vkUnmapMemory) X(vkCreateCommandPool) X(vkDestroyCommandPool)                            \
    X(vkAllocateCommandBuffers) X(vkFreeCommandBuffers) X(vkBeginCommandBuffer)                \
    X(vkEndCommandBuffer) X(vkCreateFence) X(vkDestroyFence) X(vkWaitForFences)                \
    X(vkGetFenceStatus) X(vkQueueSubmit2) X(vkCmdPipelineBarrier2) X(vkCmdCopyBufferToImage)   \
    X(vkCmdCopyImageToBuffer) X(vkCmdBlitImage) X(vkCmdClearColorImage)                        \
    X(vkInvalidateMappedMemoryRanges) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR)         \
    X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)                   \
    X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateShaderModule) X(vkDestroyShaderModule)         \
    X(vkCreateSampler) X(vkDestroySampler) X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout)   \
    X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout) X(vkCreateGraphicsPipelines)  \
    X(vkDestroyPipeline) X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool)                    \
    X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) X(vkCmdBeginRendering)                 \
    X(vkCmdEndRendering) X(vkCmdBindPipeline) X(vkCmdSetViewport) X(vkCmdSetScissor)             \
    X(vkCmdBindDescriptorSets) X(vkCmdPushDescriptorSetKHR) X(vkCmdBindVertexBuffers)            \
    X(vkCmdDraw) X(vkCmdCopyBuffer)

// VK_NO_PROTOTYPES keeps the header from declaring these names as functions, which leaves them
// free for pointer variables. The namespace keeps the variables from clashing at link time with
// the functions of a libvulkan that something else pulls in.
#define GPU_VK_DECLARE(name) PFN_##name name;
namespace gpuvk {
GPU_VK_GLOBAL(GPU_VK_DECLARE)
GPU_VK_INSTANCE(GPU_VK_DECLARE)
GPU_VK_DEVICE(GPU_VK_DECLARE)
}  // namespace gpuvk
using namespace gpuvk;

// Holds the last failure and is not cleared by a success, so it means something only right after a
// call has failed. gpu_acquire_swapchain_texture empties it first, because there an empty text has
// a meaning of its own.
static char sErr[512];
static PFN_vkGetInstanceProcAddr sGetInstanceProcAddr;
// Counted over the whole run. A new device does not start it again.
static u32 sValidationMessages;

static void setError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void setError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // A longer message is cut to 511 characters and still terminated.
    vsnprintf(sErr, sizeof sErr, fmt, ap);
    va_end(ap);
}

const char* gpu_error(void) { return sErr; }
u32 gpu_validation_messages(void) { return sValidationMessages; }

// ---- Loading, instance and the device choice ----

static bool loadLibrary(void) {
    // SDL's Vulkan loader lives in its video subsystem.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError("no video: %s", SDL_GetError());
        return false;
    }
    // SDL counts the loads, so every success here needs one SDL_Vulkan_UnloadLibrary. gpu_probe
    // and gpu_destroy_device pay it back, and the failure paths below do so at once.
    if (SDL_Vulkan_LoadLibrary(nullptr) != 0) {
        setError("no Vulkan library: %s", SDL_GetError());
        return false;
    }
    sGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(SDL_Vulkan_GetVkGetInstanceProcAddr());
    if (!sGetInstanceProcAddr) {
        setError("no Vulkan loader entry: %s", SDL_GetError());
        SDL_Vulkan_UnloadLibrary();
        return false;
    }
// Without an instance the loader hands out only the global functions. vkEnumerateInstanceVersion
// is null on a 1.0 loader, which createInstance checks for, while a missing vkCreateInstance ends
// the load here.
#define GPU_VK_LOAD_GLOBAL(name) name = reinterpret_cast<PFN_##name>(sGetInstanceProcAddr(nullptr, #name));
    GPU_VK_GLOBAL(GPU_VK_LOAD_GLOBAL)
    if (!vkCreateInstance) {
        setError("the Vulkan loader has no vkCreateInstance");
        SDL_Vulkan_UnloadLibrary();
        return false;
    }
    return true;
}

static VKAPI_ATTR VkBool32 VKAPI_CALL onValidation(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* d, void*) {
    // Once per message id: a fault repeated every frame would bury the log.
    static std::set<s32> seen;
    // insert reports whether the id was new. A message raised 600 times is logged once and counted
    // 600 times.
    if (seen.insert(d->messageIdNumber).second) Port_Log("SDL_gpu: validation: %s", d->pMessage);
    sValidationMessages++;
    // VK_FALSE lets the Vulkan call that raised the message go on. VK_TRUE would make it fail.
    return VK_FALSE;
}

static bool hasLayer(const char* name) {
    u32 n = 0;
    if (!vkEnumerateInstanceLayerProperties) return false;
    // The usual Vulkan pair of calls: the first gives the count, the second fills an array of that
    // size.
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> v(n);
    vkEnumerateInstanceLayerProperties(&n, v.data());
    for (auto& l : v)
        if (!strcmp(l.layerName, name)) return true;
    return false;
}

static const char kValidationLayer[] = "VK_LAYER_KHRONOS_validation";

// Makes the instance and loads the instance-level functions, so nothing in GPU_VK_INSTANCE may be
// called before it has succeeded. *validation becomes true only when debug was asked for and the
// layer is installed. The early failures leave it untouched, so callers start it at false.
static VkInstance createInstance(bool debug, bool* validation) {
    // A loader without vkEnumerateInstanceVersion is a 1.0 loader. Starting from 1.0 makes it fail
    // the test below.
    u32 version = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion) vkEnumerateInstanceVersion(&version);
    if (version < VK_API_VERSION_1_3) {
        setError("the Vulkan loader is older than 1.3");
        return VK_NULL_HANDLE;
    }
    u32 n = 0;
    // SDL names the surface extensions its video driver needs. Without them no window could be
    // claimed later, so this already counts as a failure for the probe.
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &n, nullptr)) {
        setError("no Vulkan surface for the video driver: %s", SDL_GetError());
        return VK_NULL_HANDLE;
    }
    std::vector<const char*> ext(n);
    SDL_Vulkan_GetInstanceExtensions(nullptr, &n, ext.data());
    *validation = false;
    std::vector<const char*> layers;
    if (debug) {
        if (hasLayer(kValidationLayer)) {
            layers.push_back(kValidationLayer);
            // The messenger functions come from this extension. They load as null without it, so
            // gpu_create_device makes a messenger only when validation is true.
            ext.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            *validation = true;
        } else {
            Port_Log("SDL_gpu: warning: no Vulkan validation layer (%s), debug mode without it",
                     kValidationLayer);
        }
    }
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "Grindmoor";
    app.apiVersion = VK_API_VERSION_1_3;
    // Synchronization checks are off by default in the layer. They are what reports a barrier
    // missing between recorded operations, which is the part this layer takes off its callers.
    VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT vf{VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT};
    vf.enabledValidationFeatureCount = 1;
    vf.pEnabledValidationFeatures = enables;
    VkInstanceCreateInfo ci{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    ci.pNext = *validation ? &vf : nullptr;
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = u32(ext.size());
    ci.ppEnabledExtensionNames = ext.data();
    ci.enabledLayerCount = u32(layers.size());
    ci.ppEnabledLayerNames = layers.data();
    VkInstance inst = VK_NULL_HANDLE;
    VkResult r = vkCreateInstance(&ci, nullptr, &inst);
    if (r != VK_SUCCESS) {
        setError("no Vulkan instance (error %d)", int(r));
        return VK_NULL_HANDLE;
    }
// A function the instance does not offer loads as null instead of failing, such as the debug
// messenger calls without their extension.
#define GPU_VK_LOAD_INSTANCE(name) name = reinterpret_cast<PFN_##name>(sGetInstanceProcAddr(inst, #name));
    GPU_VK_INSTANCE(GPU_VK_LOAD_INSTANCE)
    return inst;
}

// Used both to test a device in chooseDevice and to enable the extensions in gpu_create_device, so
// what is required and what is switched on cannot drift apart.
static const char* const kDeviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME,
                                                VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};

// The first device with everything the layer relies on, and its graphics queue.
static VkPhysicalDevice chooseDevice(VkInstance inst, u32* queueFamily) {
    // Takes the first suitable device in the order the driver lists them, with no ranking by speed
    // or kind. What each rejected device lacks is gathered for the error text.
    u32 n = 0;
    vkEnumeratePhysicalDevices(inst, &n, nullptr);
    std::vector<VkPhysicalDevice> devs(n);
    vkEnumeratePhysicalDevices(inst, &n, devs.data());
    if (n == 0) {
        setError("no Vulkan device");
        return VK_NULL_HANDLE;
    }
    std::string why;
    for (VkPhysicalDevice pd : devs) {
        VkPhysicalDeviceProperties p;
        vkGetPhysicalDeviceProperties(pd, &p);
        std::string miss;
        if (p.apiVersion < VK_API_VERSION_1_3) miss += " Vulkan 1.3";
        // Starts zeroed and hangs on f, so one query fills both records. A driver that does not
        // fill it leaves the features at false, and they count as missing.
        VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
        vkGetPhysicalDeviceFeatures2(pd, &f);
        if (!f13.dynamicRendering) miss += " dynamic-rendering";
        if (!f13.synchronization2) miss += " synchronization2";
        if (!f.features.depthClamp) miss += " depth-clamp";
        u32 ne = 0;
        vkEnumerateDeviceExtensionProperties(pd, nullptr, &ne, nullptr);
        std::vector<VkExtensionProperties> ext(ne);
        vkEnumerateDeviceExtensionProperties(pd, nullptr, &ne, ext.data());
        for (const char* want : kDeviceExtensions) {
            bool found = false;
            for (auto& e : ext) found = found || !strcmp(e.extensionName, want);
            if (!found) miss += std::string(" ") + want;
        }
        u32 nq = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nq, nullptr);
        std::vector<VkQueueFamilyProperties> qs(nq);
        vkGetPhysicalDeviceQueueFamilyProperties(pd, &nq, qs.data());
        // ~0u stands for no queue found and also ends the loop at the first hit. A graphics queue
        // can also copy and blit, so one queue does all the work. Whether it can present is known
        // only with a surface and is tested in gpu_claim_window.
        u32 q = ~0u;
        for (u32 i = 0; i < nq && q == ~0u; i++)
            if (qs[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) q = i;
        if (q == ~0u) miss += " graphics-queue";
        if (miss.empty()) {
            *queueFamily = q;
            return pd;
        }
        if (!why.empty()) why += "; ";
        // Gives a text such as "A lacks depth-clamp; B lacks Vulkan 1.3 graphics-queue", where
        // each missing item brings its own leading space.
        why += std::string(p.deviceName) + " lacks" + miss;
    }
    setError("no suitable Vulkan device: %s", why.c_str());
    return VK_NULL_HANDLE;
}

bool gpu_probe(char* reason, size_t n) {
    bool ok = false;
    if (loadLibrary()) {
        bool validation = false;
        VkInstance inst = createInstance(false, &validation);
        if (inst) {
            u32 q;
            ok = chooseDevice(inst, &q) != VK_NULL_HANDLE;
            // The instance must go before the library is unloaded, since the code that destroys it
            // lives there.
            vkDestroyInstance(inst, nullptr);
        }
        SDL_Vulkan_UnloadLibrary();
    }
    // Whichever step failed has left its reason in sErr. The copy is cut to n bytes, and a null
    // reason or n = 0 is accepted.
    if (!ok && reason && n) snprintf(reason, n, "%s", sErr);
    return ok;
}

// ---- The device and its bookkeeping ----

struct GpuTexture {
    VkImage image;
    VkDeviceMemory memory;
    // Null for the wrappers of swapchain images. Those can be blitted into, but cannot be sampled
    // or serve as the target of a render pass.
    VkImageView view;
    GpuTextureDesc desc;
    // The true Vulkan format. For a swapchain image it can be B8G8R8A8 although desc.format says
    // R8G8B8A8.
    VkFormat vkformat;
    VkImageAspectFlags aspect;
    VkImageLayout layout;  // of every level; the layer keeps them alike between operations
    // Serial of the last command buffer that named the texture. Zero means never used, so a
    // release can destroy it at once.
    u64 last_use;
};

struct GpuShader {
    VkShaderModule module;
    GpuShaderStage stage;
};

// One real buffer behind a transfer buffer. It stays mapped from creation to destruction, and it
// is idle once last_use is no greater than the device's done_serial.
struct GpuStore {
    VkBuffer buffer;
    VkDeviceMemory memory;
    u8* mapped;
    u64 last_use;
};

struct GpuTransferBuffer {
    // Grows when cycling finds no idle store and does not shrink before the release. cur is the
    // store that map, upload and download all work on, so a map with cycle decides which bytes the
    // next recorded copy reads.
    std::vector<GpuStore> stores;
    u32 cur;
    u32 size;
    bool download;
};

// Made by gpu_acquire_command_buffer and deleted by gpu_submit, whether or not the GPU accepts it.
// A device has at most one at a time.
struct GpuCommandBuffer {
    GpuDevice* dev;
    VkCommandBuffer cb;
    u64 serial;
    GpuTexture* swap_image;  // acquired for this command buffer, presented at its submission
    u32 swap_index;
    // Signalled when the acquired image is ready to be written. It is borrowed from the device's
    // acquire_sems, not owned here.
    VkSemaphore acquired;
};

struct GpuSemaphore {
    VkSemaphore sem;
    u64 last_use;
};

// A command buffer the GPU has been given. The fence and the command buffer belong to this entry
// until collect sees the fence signalled and frees both.
struct GpuSubmission {
    u64 serial;
    VkFence fence;
    VkCommandBuffer cb;
};

// Holds every Vulkan handle of the layer and its notion of time. Command buffers get rising
// serials, done_serial trails behind, and an object is free to go once its last_use is at or below
// done_serial.
struct GpuDevice {
    VkInstance instance;
    VkDebugUtilsMessengerEXT messenger;
    VkPhysicalDevice physical;
    VkDevice device;
    u32 queue_family;
    VkQueue queue;
    VkCommandPool pool;
    VkPhysicalDeviceMemoryProperties mem;
    VkPhysicalDeviceProperties props;
    bool anisotropy;  // samplerAnisotropy enabled: the device has it
    // Starts at 1, which keeps 0 free to mean never used.
    u64 next_serial;  // of the next command buffer acquired
    u64 done_serial;  // every submission up to this one has finished
    GpuCommandBuffer* recording;
    // In order of submission, oldest first. collect reads the front entry to work out done_serial.
    std::vector<GpuSubmission> pending;
    struct Release {
        u64 serial;
        std::function<void()> destroy;
    };
    // Objects already given up by the caller but perhaps still read by the GPU. collect runs
    // destroy once serial is done.
    std::vector<Release> releases;
    // The live sets hold objects not yet released. gpu_live_objects counts them, and
    // gpu_destroy_device frees what is left in them.
    std::set<GpuTexture*> textures;
    std::set<GpuTransferBuffer*> transfer_buffers;
    std::set<GpuShader*> shaders;
    std::set<GpuBuffer*> buffers;
    std::set<GpuSampler*> samplers;
    std::set<GpuPipeline*> pipelines;
    // The fixed pipeline layout and the uniform ring (made with the first pipeline).
    VkDescriptorSetLayout set_layouts[4];
    VkPipelineLayout pipeline_layout;
    VkDescriptorPool descriptor_pool;
    struct UboBlock {
        VkBuffer buffer;
        VkDeviceMemory memory;
        u8* mapped;
        VkDescriptorSet set;
        u64 last_use;
    };
    std::vector<UboBlock> ubo_blocks;
    // The block being filled and the first free byte in it.
    u32 ubo_cur, ubo_head;
    // The claimed window.
    SDL_Window* window;
    VkSurfaceKHR surface;
    VkSwapchainKHR swapchain;
    VkSurfaceFormatKHR format;
    VkExtent2D extent;
    GpuPresentMode mode;
    u32 in_flight;
    // Set when a present or an acquire reports that the swapchain no longer fits the window. The
    // next acquire then remakes it.
    bool out_of_date;
    // images and presentable run in parallel: entry i of both belongs to swapchain image i.
    std::vector<GpuTexture*> images;     // wrappers of the swapchain's images
    std::vector<VkSemaphore> presentable;  // per image: its commands finished
    std::vector<GpuSemaphore> acquire_sems;
    // Oldest first. Its length is compared with in_flight to hold the CPU back.
    std::vector<u64> presents;  // serials of submissions that present
};

// Builds up library, instance, messenger and device in that order. Once the instance exists,
// failures go through gpu_destroy_device, which copes with a half-built device because it tests
// each handle and the record starts zeroed.
GpuDevice* gpu_create_device(bool debug) {
    if (!loadLibrary()) return nullptr;
    GpuDevice* d = new GpuDevice{};
    bool validation = false;
    d->instance = createInstance(debug, &validation);
    if (!d->instance) {
        // Nothing but the library has to be undone here, so it is released by hand.
        delete d;
        SDL_Vulkan_UnloadLibrary();
        return nullptr;
    }
    if (validation) {
        VkDebugUtilsMessengerCreateInfoEXT mi{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        mi.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        mi.pfnUserCallback = onValidation;
        // Made before the device, so that messages about creating the device are caught too.
        vkCreateDebugUtilsMessengerEXT(d->instance, &mi, nullptr, &d->messenger);
        Port_Log("SDL_gpu: validation on");
    }
    d->physical = chooseDevice(d->instance, &d->queue_family);
    if (!d->physical) {
        gpu_destroy_device(d);
        return nullptr;
    }
    float prio = 1.0f;
    VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    qi.queueFamilyIndex = d->queue_family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &prio;
    VkPhysicalDeviceVulkan13Features f13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    // A supported feature still has to be switched on. These two and depthClamp are the ones
    // chooseDevice has checked, so asking for them cannot be refused as missing.
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
    f.features.depthClamp = VK_TRUE;
    // Anisotropic filtering is optional: a device without it still draws,
    // and the caller learns so from gpu_max_anisotropy.
    VkPhysicalDeviceFeatures2 has{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    vkGetPhysicalDeviceFeatures2(d->physical, &has);
    d->anisotropy = has.features.samplerAnisotropy == VK_TRUE;
    f.features.samplerAnisotropy = d->anisotropy ? VK_TRUE : VK_FALSE;
    // The features travel in the chain through f. In that case Vulkan requires pEnabledFeatures to
    // stay null, as it does here.
    VkDeviceCreateInfo ci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f};
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = u32(sizeof kDeviceExtensions / sizeof *kDeviceExtensions);
    ci.ppEnabledExtensionNames = kDeviceExtensions;
    VkResult r = vkCreateDevice(d->physical, &ci, nullptr, &d->device);
    if (r != VK_SUCCESS) {
        setError("no Vulkan device (error %d)", int(r));
        // With a null device, gpu_destroy_device skips everything that needs device functions,
        // which are not loaded yet at this point.
        d->device = VK_NULL_HANDLE;
        gpu_destroy_device(d);
        return nullptr;
    }
// No function of GPU_VK_DEVICE may be called before this, and that includes vkDestroyDevice.
#define GPU_VK_LOAD_DEVICE(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(d->device, #name));
    GPU_VK_DEVICE(GPU_VK_LOAD_DEVICE)
    vkGetDeviceQueue(d->device, d->queue_family, 0, &d->queue);
    // Kept so that memoryType need not ask the driver at each allocation.
    vkGetPhysicalDeviceMemoryProperties(d->physical, &d->mem);
    vkGetPhysicalDeviceProperties(d->physical, &d->props);
    VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Command buffers here live for one submission and are freed one by one in collect, never
    // reset.
    pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pi.queueFamilyIndex = d->queue_family;
    vkCreateCommandPool(d->device, &pi, nullptr, &d->pool);
    d->next_serial = 1;
    return d;
}

// Frees what finished submissions kept alive.
static void collect(GpuDevice* d, bool block) {
    // i moves on only past entries that stay, because erasing shifts the next entry into place i.
    for (size_t i = 0; i < d->pending.size();) {
        GpuSubmission& s = d->pending[i];
        // When blocking, each fence is waited for in turn without a time limit, so the whole list
        // drains.
        if (block) vkWaitForFences(d->device, 1, &s.fence, VK_TRUE, UINT64_MAX);
        if (vkGetFenceStatus(d->device, s.fence) != VK_SUCCESS) {
            i++;
            continue;
        }
        vkDestroyFence(d->device, s.fence, nullptr);
        vkFreeCommandBuffers(d->device, d->pool, 1, &s.cb);
        d->pending.erase(d->pending.begin() + i);
    }
    // Submissions finish in order on the one queue.
    d->done_serial = d->pending.empty() ? d->next_serial - 1 : d->pending.front().serial - 1;
    // The command buffer being recorded is not in pending, so its work would count as done. With
    // serial 7 recording, next_serial 8 and nothing pending, the line above gives 7, and this
    // brings it back to 6. Without it, objects named by the recording could be destroyed or
    // written again before it is even submitted.
    if (d->recording && d->done_serial >= d->recording->serial) d->done_serial = d->recording->serial - 1;
    for (size_t i = 0; i < d->releases.size();) {
        if (d->releases[i].serial <= d->done_serial) {
            // The function is moved out and its entry erased before it runs, so the list is
            // consistent whatever the function does.
            auto fn = std::move(d->releases[i].destroy);
            d->releases.erase(d->releases.begin() + i);
            fn();
        } else {
            i++;
        }
    }
}

// Gives an object up: it leaves the live set at once (the leak check counts
// the sets) and is destroyed when the work that last used it (serial
// `lastUse`) has finished on the GPU.
template <class T, class Destroy>
static void releaseAfter(GpuDevice* d, std::set<T*>& live, T* obj, u64 lastUse, Destroy destroy) {
    live.erase(obj);
    // Queued even when the object is already idle. The collect below then runs it right away, so
    // there is a single path for destroying. The caller must not touch obj after this.
    d->releases.push_back({lastUse, [obj, destroy] { destroy(obj); }});
    collect(d, false);
}

// Covers submitted work only. What the current command buffer has recorded is not waited for, and
// releases that depend on it stay queued.
void gpu_wait_idle(GpuDevice* d) { collect(d, true); }

// Only for textures made by gpu_create_texture. The images of the swapchain belong to the
// swapchain, and dropSwapchainImages deletes just their wrappers.
static void destroyTexture(GpuDevice* d, GpuTexture* t) {
    vkDestroyImageView(d->device, t->view, nullptr);
    vkDestroyImage(d->device, t->image, nullptr);
    vkFreeMemory(d->device, t->memory, nullptr);
    delete t;
}

// Freeing the memory also ends its mapping, so no separate unmap is needed.
static void destroyStore(GpuDevice* d, GpuStore& s) {
    vkDestroyBuffer(d->device, s.buffer, nullptr);
    vkFreeMemory(d->device, s.memory, nullptr);
}

// Declared early because the drawing types it frees are defined further down, while
// gpu_destroy_device needs it here.
static void destroyDrawing(GpuDevice* d);

// Takes things down in the reverse of their dependence: finished work and queued releases, the
// window, remaining objects, the pool, the device, and last the messenger, the instance and the
// library. It also serves as the cleanup for a failed gpu_create_device.
void gpu_destroy_device(GpuDevice* d) {
    if (!d) return;
    if (d->device) {
        // Nothing below may be destroyed while the GPU still reads it.
        vkDeviceWaitIdle(d->device);
        collect(d, true);
        gpu_release_window(d);
        for (GpuTexture* t : d->textures) destroyTexture(d, t);
        destroyDrawing(d);
        for (GpuShader* sh : d->shaders) {
            vkDestroyShaderModule(d->device, sh->module, nullptr);
            delete sh;
        }
        for (GpuTransferBuffer* tb : d->transfer_buffers) {
            for (GpuStore& s : tb->stores) destroyStore(d, s);
            delete tb;
        }
        // A command buffer that was acquired but never submitted is thrown away with what it
        // recorded.
        if (d->recording) {
            vkFreeCommandBuffers(d->device, d->pool, 1, &d->recording->cb);
            delete d->recording;
        }
        vkDestroyCommandPool(d->device, d->pool, nullptr);
        vkDestroyDevice(d->device, nullptr);
    }
    // The messenger belongs to the instance and must go before it.
    if (d->messenger) vkDestroyDebugUtilsMessengerEXT(d->instance, d->messenger, nullptr);
    if (d->instance) vkDestroyInstance(d->instance, nullptr);
    delete d;
    // Pays back the load made by loadLibrary in gpu_create_device.
    SDL_Vulkan_UnloadLibrary();
}

u32 gpu_live_objects(GpuDevice* d) {
    // A released texture still in use moves from textures to releases, so the sum drops only when
    // it is really destroyed. Swapchain images and uniform blocks are the layer's own and are not
    // counted.
    return u32(d->textures.size() + d->transfer_buffers.size() + d->shaders.size() + d->buffers.size() +
               d->samplers.size() + d->pipelines.size() + d->releases.size());
}

GpuShader* gpu_create_shader(GpuDevice* d, GpuShaderStage stage, const u32* words, size_t count) {
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = count * 4;
    ci.pCode = words;
    GpuShader* sh = new GpuShader{VK_NULL_HANDLE, stage};
    // A SPIR-V module has a header of five words and starts with this magic number. Shorter data
    // or the wrong byte order is turned away here, since the driver need not check what it is
    // given.
    VkResult r = count < 5 || words[0] != 0x07230203u ? VK_ERROR_INVALID_SHADER_NV
                                                      : vkCreateShaderModule(d->device, &ci, nullptr, &sh->module);
    if (r != VK_SUCCESS) {
        setError("not a usable SPIR-V module (error %d)", int(r));
        delete sh;
        return nullptr;
    }
    d->shaders.insert(sh);
    return sh;
}

// Modules are only read while pipelines are made, never by recorded work.
void gpu_release_shader(GpuDevice* d, GpuShader* sh) {
    if (!sh) return;
    d->shaders.erase(sh);
    vkDestroyShaderModule(d->device, sh->module, nullptr);
    delete sh;
}

u32 gpu_max_texture_side(GpuDevice* d) { return d->props.limits.maxImageDimension2D; }

float gpu_max_anisotropy(GpuDevice* d) {
    return d->anisotropy && d->props.limits.maxSamplerAnisotropy >= 1.0f ? d->props.limits.maxSamplerAnisotropy : 1.0f;
}

// ---- Formats and textures ----

static VkFormat vkFormatOf(GpuTextureFormat f) {
    switch (f) {
    case GPU_FORMAT_R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    // The eight spare bits are padding, so this format has no stencil aspect.
    case GPU_FORMAT_D24_UNORM: return VK_FORMAT_X8_D24_UNORM_PACK32;
    case GPU_FORMAT_D24_UNORM_S8_UINT: return VK_FORMAT_D24_UNORM_S8_UINT;
    case GPU_FORMAT_D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

static VkImageUsageFlags vkUsageOf(u32 usage) {
    // The transfer bits are added for every texture. Any of them can therefore be copied or
    // blitted, and the support query asks for exactly that.
    VkImageUsageFlags u = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage & GPU_TEXTUREUSAGE_SAMPLER) u |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (usage & GPU_TEXTUREUSAGE_COLOR_TARGET) u |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (usage & GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET) u |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    return u;
}

// Asks about the same tiling, type and usage that gpu_create_texture passes on. The extent, level
// and sample limits it returns thus hold for that very image.
static bool imageProps(GpuDevice* d, GpuTextureFormat format, u32 usage, VkImageFormatProperties* out) {
    return vkGetPhysicalDeviceImageFormatProperties(d->physical, vkFormatOf(format), VK_IMAGE_TYPE_2D,
                                                    VK_IMAGE_TILING_OPTIMAL, vkUsageOf(usage), 0,
                                                    out) == VK_SUCCESS;
}

bool gpu_supports_format(GpuDevice* d, GpuTextureFormat format, u32 usage) {
    VkImageFormatProperties p;
    return imageProps(d, format, usage, &p);
}

bool gpu_supports_sample_count(GpuDevice* d, GpuTextureFormat format, u32 samples) {
    bool depth = format != GPU_FORMAT_R8G8B8A8_UNORM;
    VkImageFormatProperties p;
    if (!imageProps(d, format, depth ? GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET : GPU_TEXTUREUSAGE_COLOR_TARGET, &p))
        return false;
    // Vulkan's sample flags have the value of the count they stand for, so 4 can be tested against
    // the mask directly. For 6, 6 & 5 is 4, so it is refused as not a power of two.
    return samples != 0 && (samples & (samples - 1)) == 0 && (p.sampleCounts & samples);
}

static s32 memoryType(GpuDevice* d, u32 bits, VkMemoryPropertyFlags want) {
    // bits comes from the resource's memory requirements, with bit i allowing type i. The lowest
    // type that has all the wanted properties is taken, so 0b110 skips type 0. With no match the
    // result is -1.
    for (u32 i = 0; i < d->mem.memoryTypeCount; i++)
        if ((bits & (1u << i)) && (d->mem.memoryTypes[i].propertyFlags & want) == want) return s32(i);
    return -1;
}

// Checks size, levels and samples against the limits for this format and usage before anything is
// created. On a failure after that, what was already made is undone, so a null result leaves
// nothing behind.
GpuTexture* gpu_create_texture(GpuDevice* d, const GpuTextureDesc* desc) {
    VkImageFormatProperties p;
    if (!imageProps(d, desc->format, desc->usage, &p)) {
        setError("format %u with usage %#x is not supported", desc->format, desc->usage);
        return nullptr;
    }
    if (desc->width == 0 || desc->height == 0 || desc->width > p.maxExtent.width ||
        desc->height > p.maxExtent.height || desc->levels == 0 || desc->levels > p.maxMipLevels) {
        setError("%ux%u with %u levels is beyond the device", desc->width, desc->height, desc->levels);
        return nullptr;
    }
    if (desc->samples == 0 || (desc->samples & (desc->samples - 1)) || !(p.sampleCounts & desc->samples)) {
        setError("%u samples are not supported", desc->samples);
        return nullptr;
    }
    GpuTexture* t = new GpuTexture{};
    t->desc = *desc;
    t->vkformat = vkFormatOf(desc->format);
    // Depth is the starting guess. Colour replaces it and the stencil format adds to it. Barriers,
    // copies and the view all use this mask.
    t->aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (desc->format == GPU_FORMAT_R8G8B8A8_UNORM) t->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    if (desc->format == GPU_FORMAT_D24_UNORM_S8_UINT) t->aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    // The image holds nothing yet. The first transition starts from here, so reading before a
    // write or clear gives undefined pixels.
    t->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = t->vkformat;
    ci.extent = {desc->width, desc->height, 1};
    ci.mipLevels = desc->levels;
    ci.arrayLayers = 1;
    ci.samples = VkSampleCountFlagBits(desc->samples);
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = vkUsageOf(desc->usage);
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(d->device, &ci, nullptr, &t->image);
    if (r != VK_SUCCESS) {
        setError("no image (error %d)", int(r));
        delete t;
        return nullptr;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(d->device, t->image, &req);
    s32 type = memoryType(d, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Falls back to whatever type the image allows. Vulkan guarantees at least one, so this second
    // search finds something.
    if (type < 0) type = memoryType(d, req.memoryTypeBits, 0);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = u32(type);
    r = vkAllocateMemory(d->device, &ai, nullptr, &t->memory);
    if (r != VK_SUCCESS) {
        setError("no %llu bytes of texture memory (error %d)", (unsigned long long)req.size, int(r));
        vkDestroyImage(d->device, t->image, nullptr);
        delete t;
        return nullptr;
    }
    vkBindImageMemory(d->device, t->image, t->memory, 0);
    VkImageViewCreateInfo vi{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    vi.image = t->image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = t->vkformat;
    vi.subresourceRange = {t->aspect, 0, desc->levels, 0, 1};
    vkCreateImageView(d->device, &vi, nullptr, &t->view);
    d->textures.insert(t);
    return t;
}

void gpu_release_texture(GpuDevice* d, GpuTexture* t) {
    if (!t) return;
    // The caller gives up the pointer here. The image itself stays until the last command buffer
    // that used it has finished, including one still being recorded.
    releaseAfter(d, d->textures, t, t->last_use, [d](GpuTexture* x) { destroyTexture(d, x); });
}

// ---- Transfer buffers ----

static bool newStore(GpuDevice* d, GpuTransferBuffer* tb) {
    // Adds a store to tb and makes it the current one. On failure tb keeps its stores and its
    // current index as they were.
    GpuStore s{};
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = tb->size;
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (vkCreateBuffer(d->device, &ci, nullptr, &s.buffer) != VK_SUCCESS) {
        setError("no %u-byte buffer", tb->size);
        return false;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(d->device, s.buffer, &req);
    VkMemoryPropertyFlags want = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // The CPU reads a download buffer back, which is slow from uncached memory, so a cached type
    // is tried first. The -1 for uploads leads straight to the plain search below.
    s32 type = tb->download ? memoryType(d, req.memoryTypeBits, want | VK_MEMORY_PROPERTY_HOST_CACHED_BIT) : -1;
    if (type < 0) type = memoryType(d, req.memoryTypeBits, want);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = u32(type);
    // type is tested first, so an index made from -1 is never handed to Vulkan.
    if (type < 0 || vkAllocateMemory(d->device, &ai, nullptr, &s.memory) != VK_SUCCESS) {
        setError("no %u bytes of host-visible memory", tb->size);
        vkDestroyBuffer(d->device, s.buffer, nullptr);
        return false;
    }
    vkBindBufferMemory(d->device, s.buffer, s.memory, 0);
    void* p = nullptr;
    // Mapped once for the life of the store, which is why gpu_map_transfer_buffer only has to
    // return a pointer.
    vkMapMemory(d->device, s.memory, 0, VK_WHOLE_SIZE, 0, &p);
    s.mapped = static_cast<u8*>(p);
    tb->stores.push_back(s);
    tb->cur = u32(tb->stores.size() - 1);
    return true;
}

GpuTransferBuffer* gpu_create_transfer_buffer(GpuDevice* d, u32 size, bool download) {
    GpuTransferBuffer* tb = new GpuTransferBuffer{};
    // Vulkan does not allow a buffer of size zero.
    tb->size = size ? size : 1;
    tb->download = download;
    if (!newStore(d, tb)) {
        delete tb;
        return nullptr;
    }
    d->transfer_buffers.insert(tb);
    return tb;
}

void gpu_release_transfer_buffer(GpuDevice* d, GpuTransferBuffer* tb) {
    if (!tb) return;
    u64 last = 0;
    // The newest use of any store decides, since they are all destroyed together.
    for (GpuStore& s : tb->stores) last = s.last_use > last ? s.last_use : last;
    releaseAfter(d, d->transfer_buffers, tb, last, [d](GpuTransferBuffer* x) {
        for (GpuStore& s : x->stores) destroyStore(d, s);
        delete x;
    });
}

// Without cycle the current store comes back even if the GPU still uses it, so the caller must
// have waited or must leave the bytes in use alone. With cycle the pointer may lead to a different
// store, whose contents are not those of the old one.
void* gpu_map_transfer_buffer(GpuDevice* d, GpuTransferBuffer* tb, bool cycle) {
    collect(d, false);
    // A store last used by serial 9 is busy while done_serial is 8. An idle store is kept, so
    // cycling costs nothing when the GPU has caught up.
    if (cycle && tb->stores[tb->cur].last_use > d->done_serial) {
        u32 n = u32(tb->stores.size()), found = n;
        for (u32 i = 0; i < n && found == n; i++)
            if (tb->stores[i].last_use <= d->done_serial) found = i;
        // The lowest idle store is reused before memory is spent on another.
        if (found < n) tb->cur = found;
        else if (!newStore(d, tb)) return nullptr;
    }
    return tb->stores[tb->cur].mapped;
}

void gpu_unmap_transfer_buffer(GpuDevice*, GpuTransferBuffer*) {
    // Stores stay mapped and host-coherent: nothing to flush.
}

// ---- Command buffers and recorded work ----

GpuCommandBuffer* gpu_acquire_command_buffer(GpuDevice* d) {
    // One recording at a time is what lets the layer track a single layout per texture and a
    // single serial in the making.
    if (d->recording) {
        setError("a command buffer is already being recorded");
        return nullptr;
    }
    // Gives finished command buffers back to the pool before another is taken.
    collect(d, false);
    VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    ai.commandPool = d->pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cb;
    if (vkAllocateCommandBuffers(d->device, &ai, &cb) != VK_SUCCESS) {
        setError("no command buffer from the pool");
        return nullptr;
    }
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    // The serial is handed out now and not at submission, so that objects can be marked with it
    // while recording.
    d->recording = new GpuCommandBuffer{d, cb, d->next_serial++};
    return d->recording;
}

// Every transition waits for all earlier work on the image and makes its
// writes visible to all later work: simple, and enough for a frame's handful
// of copies.
static void transition(GpuCommandBuffer* c, GpuTexture* t, VkImageLayout to, bool discard = false) {
    // Marking the texture here covers every operation that goes through a transition.
    t->last_use = c->serial;
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    // An old layout of UNDEFINED lets the driver drop the contents, so discard is only right when
    // everything that matters is about to be overwritten.
    b.oldLayout = discard ? VK_IMAGE_LAYOUT_UNDEFINED : t->layout;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t->image;
    // All levels move together. That is what allows one layout field for the whole texture.
    b.subresourceRange = {t->aspect, 0, t->desc.levels, 0, 1};
    VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(c->cb, &di);
    // The layout as of this point in the recording. It is right for the next command because
    // commands are recorded and submitted in one order.
    t->layout = to;
}

// Moves a single level and leaves t->layout alone. The caller must bring all levels back to one
// layout and record it, as gpu_generate_mipmaps does at its end.
static void levelBarrier(GpuCommandBuffer* c, GpuTexture* t, u32 level, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t->image;
    b.subresourceRange = {t->aspect, level, 1, 0, 1};
    VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(c->cb, &di);
}

// Makes transfer writes visible to host reads after the fence (host writes
// before a submission are visible to it without a barrier).
static void hostBarrier(GpuCommandBuffer* c, bool toHost) {
    VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    b.srcStageMask = toHost ? VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT : VK_PIPELINE_STAGE_2_HOST_BIT;
    b.srcAccessMask = toHost ? VK_ACCESS_2_MEMORY_WRITE_BIT : VK_ACCESS_2_HOST_WRITE_BIT;
    b.dstStageMask = toHost ? VK_PIPELINE_STAGE_2_HOST_BIT : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = toHost ? VK_ACCESS_2_HOST_READ_BIT : VK_ACCESS_2_MEMORY_READ_BIT;
    VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.memoryBarrierCount = 1;
    di.pMemoryBarriers = &b;
    vkCmdPipelineBarrier2(c->cb, &di);
}

// The copy is recorded now but reads the store when the GPU runs it. The bytes must stay unchanged
// until then, which a later map with cycle takes care of.
void gpu_upload_to_texture(GpuCommandBuffer* c, GpuTransferBuffer* tb, u32 offset, GpuTexture* t, u32 x,
                           u32 y, u32 w, u32 h) {
    GpuStore& s = tb->stores[tb->cur];
    // Marks the store busy, so that a map with cycle sets it aside.
    s.last_use = c->serial;
    // A copy over the whole level keeps nothing of the old contents.
    bool whole = x == 0 && y == 0 && w == t->desc.width && h == t->desc.height && t->desc.levels == 1;
    // Discarding affects every level of the image. With mipmaps the old contents are therefore
    // kept even when the copy covers all of level 0.
    transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, whole);
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    // Counted in pixels, not bytes. Equal to the copy's width, it means rows follow each other
    // without padding.
    r.bufferRowLength = w;
    r.bufferImageHeight = h;
    r.imageSubresource = {t->aspect, 0, 0, 1};
    r.imageOffset = {s32(x), s32(y), 0};
    r.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(c->cb, s.buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &r);
}

// Only records the copy. The bytes are there for the CPU once the work has been submitted and
// waited for, and the buffer must then be mapped without cycle, so that the same store is read.
void gpu_download_from_texture(GpuCommandBuffer* c, GpuTexture* t, u32 x, u32 y, u32 w, u32 h,
                               GpuTransferBuffer* tb, u32 offset) {
    GpuStore& s = tb->stores[tb->cur];
    s.last_use = c->serial;
    transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    r.bufferRowLength = w;
    r.bufferImageHeight = h;
    r.imageSubresource = {t->aspect, 0, 0, 1};
    r.imageOffset = {s32(x), s32(y), 0};
    r.imageExtent = {w, h, 1};
    vkCmdCopyImageToBuffer(c->cb, t->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s.buffer, 1, &r);
    // A signalled fence alone does not make the copied bytes visible to the CPU. This must be
    // recorded after the copy.
    hostBarrier(c, true);
}

void gpu_generate_mipmaps(GpuCommandBuffer* c, GpuTexture* t) {
    if (t->desc.levels < 2) return;
    // Puts all levels into the destination layout. Nothing is discarded, because level 0 holds the
    // picture the others are made from.
    transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    s32 w = s32(t->desc.width), h = s32(t->desc.height);
    for (u32 l = 1; l < t->desc.levels; l++) {
        // The level written last becomes the source for the next. The barrier also makes the blit
        // below wait until that write has finished.
        levelBarrier(c, t, l - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        // Rounds down and stops at 1: a 5x2 texture goes to 2x1 and then 1x1.
        s32 nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        VkImageBlit b{};
        b.srcSubresource = {t->aspect, l - 1, 0, 1};
        b.srcOffsets[1] = {w, h, 1};
        b.dstSubresource = {t->aspect, l, 0, 1};
        b.dstOffsets[1] = {nw, nh, 1};
        vkCmdBlitImage(c->cb, t->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, VK_FILTER_LINEAR);
        w = nw;
        h = nh;
    }
    // The loop turned all levels but the last into sources. Moving the last one too makes them
    // alike again, so that one layout can be recorded for the texture.
    levelBarrier(c, t, t->desc.levels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    t->layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

// Copies one rectangle to another, with scaling when their sizes differ. Both textures are left in
// their transfer layouts, and the next operation on them moves them on.
void gpu_blit(GpuCommandBuffer* c, const GpuBlitInfo* in) {
    GpuTexture* s = in->src.texture;
    GpuTexture* d = in->dst.texture;
    transition(c, s, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // Clear and don't-care both let go of the old contents, and the transition does so for every
    // level of the destination.
    transition(c, d, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, in->load_op != GPU_LOADOP_LOAD);
    if (in->load_op == GPU_LOADOP_CLEAR) {
        VkClearColorValue cc;
        memcpy(cc.float32, in->clear_color, sizeof cc.float32);
        VkImageSubresourceRange r{d->aspect, in->dst.level, 1, 0, 1};
        vkCmdClearColorImage(c->cb, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &cc, 1, &r);
        // The layout stays the same. This is here for its barrier, so that the blit writes after
        // the clear and not at the same time.
        transition(c, d, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    }
    VkImageBlit b{};
    b.srcSubresource = {s->aspect, in->src.level, 0, 1};
    b.srcOffsets[0] = {s32(in->src.x), s32(in->src.y), 0};
    b.srcOffsets[1] = {s32(in->src.x + in->src.w), s32(in->src.y + in->src.h), 1};
    b.dstSubresource = {d->aspect, in->dst.level, 0, 1};
    s32 y0 = s32(in->dst.y), y1 = s32(in->dst.y + in->dst.h);
    // Swapping the two y ends mirrors the copy. For y = 0 and h = 240 the corners run from 240 to
    // 0, so the first source row lands at the bottom.
    b.dstOffsets[0] = {s32(in->dst.x), in->flip_vertical ? y1 : y0, 0};
    b.dstOffsets[1] = {s32(in->dst.x + in->dst.w), in->flip_vertical ? y0 : y1, 1};
    vkCmdBlitImage(c->cb, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b,
                   in->filter == GPU_FILTER_LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

// Ends the recording, sends it with a new fence and, if it holds a swapchain image, presents that
// image. c is deleted on both outcomes, so the caller must not use it again.
bool gpu_submit(GpuCommandBuffer* c, bool wait) {
    GpuDevice* d = c->dev;
    // Presenting requires this layout, so it has to be the last command recorded.
    if (c->swap_image) transition(c, c->swap_image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    vkEndCommandBuffer(c->cb);
    VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkFence fence;
    vkCreateFence(d->device, &fi, nullptr, &fence);
    VkCommandBufferSubmitInfo ci{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    ci.commandBuffer = c->cb;
    VkSubmitInfo2 si{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    si.commandBufferInfoCount = 1;
    si.pCommandBufferInfos = &ci;
    VkSemaphoreSubmitInfo wait_si{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    VkSemaphoreSubmitInfo signal_si{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    if (c->swap_image) {
        wait_si.semaphore = c->acquired;
        // Holds all of the commands until the image is really available, since the acquire may
        // return its index earlier.
        wait_si.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        // One semaphore per image, not per frame. The image comes back from an acquire only after
        // its last present, so its semaphore is no longer waited on by then.
        signal_si.semaphore = d->presentable[c->swap_index];
        signal_si.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        si.waitSemaphoreInfoCount = 1;
        si.pWaitSemaphoreInfos = &wait_si;
        si.signalSemaphoreInfoCount = 1;
        si.pSignalSemaphoreInfos = &signal_si;
    }
    VkResult r = vkQueueSubmit2(d->queue, 1, &si, fence);
    if (r == VK_SUCCESS && c->swap_image) {
        VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
        pi.waitSemaphoreCount = 1;
        // The screen gets the image only when the commands that draw it have finished.
        pi.pWaitSemaphores = &d->presentable[c->swap_index];
        pi.swapchainCount = 1;
        pi.pSwapchains = &d->swapchain;
        pi.pImageIndices = &c->swap_index;
        VkResult pr = vkQueuePresentKHR(d->queue, &pi);
        // A suboptimal swapchain has still shown the image. Either way it is remade at the next
        // acquire and not here.
        if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR) d->out_of_date = true;
        // Noted even when the present failed, because the submission itself is running and counts
        // as a frame in flight.
        d->presents.push_back(c->serial);
    }
    // Cleared before the collect calls below, which would otherwise hold done_serial under this
    // serial.
    d->recording = nullptr;
    // The refused commands never run, so there is no fence to wait for. Fence and command buffer
    // are freed at once instead of going to pending.
    if (r != VK_SUCCESS) {
        setError("the GPU refused the commands (error %d)", int(r));
        vkDestroyFence(d->device, fence, nullptr);
        vkFreeCommandBuffers(d->device, d->pool, 1, &c->cb);
        delete c;
        collect(d, false);
        return false;
    }
    d->pending.push_back({c->serial, fence, c->cb});
    delete c;
    // With wait this drains every pending submission, not just this one.
    collect(d, wait);
    return true;
}

// ---- The window ----

static const char* formatName(VkFormat f) {
    // Two names are enough: gpu_claim_window accepts no other format.
    return f == VK_FORMAT_B8G8R8A8_UNORM ? "B8G8R8A8_UNORM" : "R8G8B8A8_UNORM";
}

const char* gpu_swapchain_format_name(GpuDevice* d) { return formatName(d->format.format); }

static VkPresentModeKHR vkModeOf(GpuPresentMode m) {
    // Vsync is also the fallback, because FIFO is the one mode every Vulkan surface must offer.
    return m == GPU_PRESENTMODE_IMMEDIATE ? VK_PRESENT_MODE_IMMEDIATE_KHR
           : m == GPU_PRESENTMODE_MAILBOX ? VK_PRESENT_MODE_MAILBOX_KHR
                                          : VK_PRESENT_MODE_FIFO_KHR;
}

bool gpu_window_supports_present_mode(GpuDevice* d, GpuPresentMode mode) {
    if (!d->surface) return false;
    u32 n = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical, d->surface, &n, nullptr);
    std::vector<VkPresentModeKHR> v(n);
    vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical, d->surface, &n, v.data());
    for (VkPresentModeKHR m : v)
        if (m == vkModeOf(mode)) return true;
    return false;
}

// The wrappers are deleted, but the images go with the swapchain. The semaphores are destroyed
// directly, so the GPU must be idle when this is called.
static void dropSwapchainImages(GpuDevice* d) {
    for (GpuTexture* t : d->images) delete t;
    d->images.clear();
    for (VkSemaphore s : d->presentable) vkDestroySemaphore(d->device, s, nullptr);
    d->presentable.clear();
}

// (Re)makes the swapchain at the window's current size; the old one's
// images may still be on their way to the screen, so the GPU is waited for.
static bool makeSwapchain(GpuDevice* d) {
    vkDeviceWaitIdle(d->device);
    // Brings the serials up to date after the wait and runs the releases that were due.
    collect(d, true);
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physical, d->surface, &caps) != VK_SUCCESS) {
        setError("the window's surface is lost");
        return false;
    }
    VkExtent2D e = caps.currentExtent;
    // This value means that the surface takes its size from the swapchain, so the window is asked
    // instead.
    if (e.width == 0xFFFFFFFFu) {
        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(d->window, &w, &h);
        e = {u32(w), u32(h)};
    }
    if (e.width == 0 || e.height == 0) {
        // The zero size is remembered and the old swapchain stays. gpu_acquire_swapchain_texture
        // sees the zero and gives no image, then calls here again when the drawable size differs.
        d->extent = e;
        return true;  // minimised: no images until it has a size again
    }
    // One more than the minimum, so that an image is usually free while the driver holds the
    // others. A maximum of 0 means no limit: minimum 2 gives 3, but minimum 3 with maximum 3 stays
    // at 3.
    u32 count = caps.minImageCount + 1;
    if (caps.maxImageCount && count > caps.maxImageCount) count = caps.maxImageCount;
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = d->surface;
    ci.minImageCount = count;
    ci.imageFormat = d->format.format;
    ci.imageColorSpace = d->format.colorSpace;
    ci.imageExtent = e;
    ci.imageArrayLayers = 1;
    // TRANSFER_DST is what gpu_blit needs to write the frame into the image.
    ci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = vkModeOf(d->mode);
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = d->swapchain;
    VkSwapchainKHR sc = VK_NULL_HANDLE;
    VkResult r = vkCreateSwapchainKHR(d->device, &ci, nullptr, &sc);
    // The old swapchain is retired by the call above even when that fails, so it is dropped before
    // the result is looked at. After a failure d->swapchain is null, and the next acquire tries
    // again.
    dropSwapchainImages(d);
    if (d->swapchain) vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
    d->swapchain = sc;
    if (r != VK_SUCCESS) {
        setError("no swapchain (error %d)", int(r));
        return false;
    }
    d->extent = e;
    u32 n = 0;
    vkGetSwapchainImagesKHR(d->device, sc, &n, nullptr);
    std::vector<VkImage> imgs(n);
    vkGetSwapchainImagesKHR(d->device, sc, &n, imgs.data());
    for (VkImage img : imgs) {
        GpuTexture* t = new GpuTexture{};
        t->image = img;
        // The wrapper makes the image usable with gpu_blit like any texture. It is not put into
        // d->textures, so neither the leak count nor the final cleanup touches it.
        t->desc = {GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTUREUSAGE_COLOR_TARGET, e.width, e.height, 1, 1};
        t->vkformat = d->format.format;
        t->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        t->layout = VK_IMAGE_LAYOUT_UNDEFINED;
        d->images.push_back(t);
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore sem;
        vkCreateSemaphore(d->device, &si, nullptr, &sem);
        d->presentable.push_back(sem);
    }
    d->out_of_date = false;
    return true;
}

// On every failure the surface is gone again and d->window is null, so the claim can be repeated.
bool gpu_claim_window(GpuDevice* d, SDL_Window* window) {
    if (d->window) {
        setError("the device already has a window");
        return false;
    }
    if (!SDL_Vulkan_CreateSurface(window, d->instance, &d->surface)) {
        setError("no Vulkan surface: %s", SDL_GetError());
        d->surface = VK_NULL_HANDLE;
        return false;
    }
    VkBool32 ok = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(d->physical, d->queue_family, d->surface, &ok);
    u32 n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical, d->surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> fs(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical, d->surface, &n, fs.data());
    bool found = false;
    // The outer loop runs over the wanted formats, so B8G8R8A8 wins whenever it is offered,
    // whatever the order of the driver's list.
    for (VkFormat want : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
        for (auto& f : fs)
            if (!found && f.format == want && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                d->format = f;
                found = true;
            }
    if (!ok || !found) {
        setError(ok ? "the window offers no 8-bit UNORM sRGB-non-linear format" : "the queue cannot present to the window");
        vkDestroySurfaceKHR(d->instance, d->surface, nullptr);
        d->surface = VK_NULL_HANDLE;
        return false;
    }
    // These are set before makeSwapchain because it reads the window and the mode.
    // gpu_release_window undoes them if it fails.
    d->window = window;
    d->mode = GPU_PRESENTMODE_VSYNC;
    d->in_flight = 2;
    if (!makeSwapchain(d)) {
        gpu_release_window(d);
        return false;
    }
    return true;
}

void gpu_release_window(GpuDevice* d) {
    // Nothing to do without a window. gpu_destroy_device relies on that when it calls here every
    // time.
    if (!d->window && !d->surface) return;
    vkDeviceWaitIdle(d->device);
    collect(d, true);
    dropSwapchainImages(d);
    // The wait above makes these idle. They belong to the device record and not to a swapchain, so
    // they outlive a remake and are freed only here.
    for (GpuSemaphore& s : d->acquire_sems) vkDestroySemaphore(d->device, s.sem, nullptr);
    d->acquire_sems.clear();
    // The swapchain must go before the surface it was made on.
    if (d->swapchain) vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
    if (d->surface) vkDestroySurfaceKHR(d->instance, d->surface, nullptr);
    d->swapchain = VK_NULL_HANDLE;
    d->surface = VK_NULL_HANDLE;
    d->window = nullptr;
    // Serials of the old window must not hold up the first frames of another.
    d->presents.clear();
}

bool gpu_set_swapchain_parameters(GpuDevice* d, GpuPresentMode mode, u32 frames_in_flight) {
    if (!d->window || frames_in_flight < 1 || frames_in_flight > 3) {
        setError("frames in flight %u out of 1 to 3, or no window", frames_in_flight);
        return false;
    }
    if (!gpu_window_supports_present_mode(d, mode)) {
        setError("the window lacks present mode %u", mode);
        return false;
    }
    // Set only after both checks, so a refused call changes nothing. The count is read at each
    // acquire and needs no new swapchain.
    d->in_flight = frames_in_flight;
    // The present mode is fixed when a swapchain is made, so a new mode needs a new one.
    if (mode != d->mode) {
        d->mode = mode;
        return makeSwapchain(d);
    }
    return true;
}

// Paces the frames, keeps the swapchain fitting the window and hands out the next image. Callers
// blit into it and then submit the same command buffer, which presents it.
GpuTexture* gpu_acquire_swapchain_texture(GpuCommandBuffer* c, u32* w, u32* h) {
    GpuDevice* d = c->dev;
    // Lets the caller tell a window without an image from a failure, as both return null.
    sErr[0] = 0;
    if (!d->window || c->swap_image) {
        setError(d->window ? "a swapchain image is already acquired" : "no window claimed");
        return nullptr;
    }
    // Frames in flight: the oldest present must finish before another starts.
    while (d->presents.size() >= d->in_flight) {
        // With in_flight = 2 and presents 4 and 5, this waits for 4 before a third frame starts. A
        // serial no longer in pending has already finished and needs no wait.
        u64 oldest = d->presents.front();
        for (GpuSubmission& s : d->pending)
            if (s.serial == oldest) vkWaitForFences(d->device, 1, &s.fence, VK_TRUE, UINT64_MAX);
        d->presents.erase(d->presents.begin());
    }
    int dw = 0, dh = 0;
    SDL_Vulkan_GetDrawableSize(d->window, &dw, &dh);
    // The size is compared as well, because not every driver reports a resize through the
    // swapchain.
    if (d->out_of_date || u32(dw) != d->extent.width || u32(dh) != d->extent.height || !d->swapchain) {
        if (!makeSwapchain(d)) return nullptr;
    }
    // No error text is set here. This is the case of a window that has no size at the moment.
    if (!d->swapchain || d->extent.width == 0 || d->extent.height == 0) return nullptr;
    // Refreshes done_serial after the waits, so that more semaphores can be seen as free.
    collect(d, false);
    // An acquire semaphore is reused once the submission that waited on it is done.
    GpuSemaphore* sem = nullptr;
    // A semaphore with last_use 0 has not been tied to a command buffer and is passed over.
    for (GpuSemaphore& s : d->acquire_sems)
        if (!sem && s.last_use != 0 && s.last_use <= d->done_serial) sem = &s;
    if (!sem) {
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        GpuSemaphore s{};
        vkCreateSemaphore(d->device, &si, nullptr, &s.sem);
        d->acquire_sems.push_back(s);
        // Points into the vector and holds only until the next push_back. makeSwapchain does not
        // touch this vector, so the pointer survives the retry below.
        sem = &d->acquire_sems.back();
    }
    u32 index = 0;
    VkResult r = VK_SUCCESS;
    // An out-of-date answer delivers no image and does not signal the semaphore. The same
    // semaphore can then serve the second try on the new swapchain.
    for (int tries = 0; tries < 2; tries++) {
        r = vkAcquireNextImageKHR(d->device, d->swapchain, UINT64_MAX, sem->sem, VK_NULL_HANDLE, &index);
        if (r != VK_ERROR_OUT_OF_DATE_KHR) break;
        if (!makeSwapchain(d)) return nullptr;
        if (!d->swapchain) return nullptr;
    }
    // Suboptimal still delivers an image and signals the semaphore, so the frame is used and the
    // remake left for the next one.
    if (r == VK_SUBOPTIMAL_KHR) d->out_of_date = true;
    else if (r != VK_SUCCESS) {
        setError("no swapchain image (error %d)", int(r));
        return nullptr;
    }
    // The semaphore is busy until this command buffer has finished.
    sem->last_use = c->serial;
    c->swap_image = d->images[index];
    c->swap_index = index;
    c->acquired = sem->sem;
    // Its earlier contents are never kept.
    c->swap_image->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    *w = d->extent.width;
    *h = d->extent.height;
    return c->swap_image;
}

// ---- Drawing: buffers, samplers, pipelines and render passes ----

struct GpuBuffer {
    // A vertex buffer has a single store and does not cycle. Replacing its bytes is ordered on the
    // GPU by the barriers in gpu_upload_to_buffer.
    VkBuffer buffer;
    VkDeviceMemory memory;
    u32 size;
    u64 last_use;
};

struct GpuSampler {
    VkSampler sampler;
    u64 last_use;
};

struct GpuPipeline {
    VkPipeline pipeline;
    u64 last_use;
};

// A recorded draw-pass operation, replayed at the pass's end.
struct GpuPassOp {
    // The kind decides which fields count. VIEWPORT uses f as x, y, w, h, min and max depth.
    // SCISSOR has its position in i and its size in u. For UNIFORMS u[0] is the offset into the
    // block of set, for VERTICES the byte offset into buf, and for DRAW the number of vertices.
    enum Kind { PIPELINE, VIEWPORT, SCISSOR, UNIFORMS, SAMPLERS, VERTICES, DRAW } kind;
    GpuPipeline* pipeline;
    float f[6];
    s32 i[2];
    u32 u[2];
    VkDescriptorSet set;
    GpuTexture* tex[2];
    GpuSampler* samp[2];
    GpuBuffer* buf;
};

// Collects operations until gpu_end_render_pass replays and deletes it. desc is a copy, so the
// caller's record may go after gpu_begin_render_pass.
struct GpuRenderPass {
    GpuCommandBuffer* cmd;
    GpuRenderPassDesc desc;
    std::vector<GpuPassOp> ops;
};

// Called by gpu_destroy_device once the GPU is idle, so everything is destroyed directly without
// going through the release queue.
static void destroyDrawing(GpuDevice* d) {
    for (GpuBuffer* b : d->buffers) {
        vkDestroyBuffer(d->device, b->buffer, nullptr);
        vkFreeMemory(d->device, b->memory, nullptr);
        delete b;
    }
    for (GpuSampler* sp : d->samplers) {
        vkDestroySampler(d->device, sp->sampler, nullptr);
        delete sp;
    }
    for (GpuPipeline* pl : d->pipelines) {
        vkDestroyPipeline(d->device, pl->pipeline, nullptr);
        delete pl;
    }
    for (auto& u : d->ubo_blocks) {
        vkDestroyBuffer(d->device, u.buffer, nullptr);
        vkFreeMemory(d->device, u.memory, nullptr);
    }
    // The pool and the layouts exist only after makeLayout has run. Destroying the pool also frees
    // the descriptor sets of the uniform blocks.
    if (d->descriptor_pool) vkDestroyDescriptorPool(d->device, d->descriptor_pool, nullptr);
    if (d->pipeline_layout) vkDestroyPipelineLayout(d->device, d->pipeline_layout, nullptr);
    for (VkDescriptorSetLayout l : d->set_layouts)
        if (l) vkDestroyDescriptorSetLayout(d->device, l, nullptr);
}

static bool allocMemory(GpuDevice* d, VkMemoryRequirements req, VkMemoryPropertyFlags want, VkDeviceMemory* out) {
    s32 type = memoryType(d, req.memoryTypeBits, want);
    // Returns false both when no memory type fits and when the allocation fails. The caller sets
    // the error text.
    if (type < 0) return false;
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = u32(type);
    return vkAllocateMemory(d->device, &ai, nullptr, out) == VK_SUCCESS;
}

GpuBuffer* gpu_create_buffer(GpuDevice* d, u32 size) {
    GpuBuffer* b = new GpuBuffer{};
    b->size = size ? size : 1;
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = b->size;
    ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (vkCreateBuffer(d->device, &ci, nullptr, &b->buffer) != VK_SUCCESS) {
        setError("no %u-byte buffer", size);
        delete b;
        return nullptr;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(d->device, b->buffer, &req);
    // The second call runs only if device-local memory could not be had, and then takes any type
    // the buffer allows.
    if (!allocMemory(d, req, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &b->memory) && !allocMemory(d, req, 0, &b->memory)) {
        setError("no %u bytes of buffer memory", size);
        vkDestroyBuffer(d->device, b->buffer, nullptr);
        delete b;
        return nullptr;
    }
    vkBindBufferMemory(d->device, b->buffer, b->memory, 0);
    d->buffers.insert(b);
    return b;
}

void gpu_release_buffer(GpuDevice* d, GpuBuffer* b) {
    if (!b) return;
    // The buffer and its memory go together, after the last command buffer that copied into it or
    // drew from it.
    releaseAfter(d, d->buffers, b, b->last_use, [d](GpuBuffer* x) {
        vkDestroyBuffer(d->device, x->buffer, nullptr);
        vkFreeMemory(d->device, x->memory, nullptr);
        delete x;
    });
}

// Orders all earlier writes before all later reads and writes, with no resource named. Buffers
// have no layout, so transition does not apply to them.
static void memoryBarrier(GpuCommandBuffer* c) {
    VkMemoryBarrier2 b{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.memoryBarrierCount = 1;
    di.pMemoryBarriers = &b;
    vkCmdPipelineBarrier2(c->cb, &di);
}

void gpu_upload_to_buffer(GpuCommandBuffer* c, GpuTransferBuffer* tb, u32 offset, GpuBuffer* b, u32 dst_offset,
                          u32 size) {
    GpuStore& s = tb->stores[tb->cur];
    // The copy goes into the command buffer at once, while the draws of an open pass wait for its
    // end. An upload made between begin and end of a pass therefore comes before all of its draws.
    s.last_use = c->serial;
    b->last_use = c->serial;
    memoryBarrier(c);  // earlier draws may still read the bytes being replaced
    VkBufferCopy r{offset, dst_offset, size};
    vkCmdCopyBuffer(c->cb, s.buffer, b->buffer, 1, &r);
    // Makes the new bytes visible to the draws that follow.
    memoryBarrier(c);
}

static VkSamplerAddressMode vkAddressOf(GpuAddressMode m) {
    return m == GPU_ADDRESS_MIRRORED_REPEAT ? VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT
           : m == GPU_ADDRESS_CLAMP         ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE
                                            : VK_SAMPLER_ADDRESS_MODE_REPEAT;
}

GpuSampler* gpu_create_sampler(GpuDevice* d, const GpuSamplerDesc* desc) {
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = ci.minFilter = desc->linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    ci.mipmapMode = desc->mipmaps ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = vkAddressOf(desc->u);
    ci.addressModeV = vkAddressOf(desc->v);
    ci.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // A limit of 0 keeps the sampler on level 0 even when the texture has more levels. 1000 is
    // above any real level and so sets no limit.
    ci.maxLod = desc->mipmaps ? 1000.0f : 0.0f;
    // A request for 16 on a device that offers 8 gives 8. On a device without the feature the cap
    // is 1, and anisotropy stays off.
    float aniso = std::min(float(desc->anisotropy), gpu_max_anisotropy(d));
    if (aniso > 1.0f) {
        ci.anisotropyEnable = VK_TRUE;
        ci.maxAnisotropy = aniso;
    }
    GpuSampler* sp = new GpuSampler{};
    if (vkCreateSampler(d->device, &ci, nullptr, &sp->sampler) != VK_SUCCESS) {
        setError("no sampler");
        delete sp;
        return nullptr;
    }
    d->samplers.insert(sp);
    return sp;
}

void gpu_release_sampler(GpuDevice* d, GpuSampler* sp) {
    if (!sp) return;
    releaseAfter(d, d->samplers, sp, sp->last_use, [d](GpuSampler* x) {
        vkDestroySampler(d->device, x->sampler, nullptr);
        delete x;
    });
}

static bool makeLayout(GpuDevice* d) {
    // Made once, by whichever comes first of a pipeline and a uniform push. The handle serves as
    // the mark that it is done.
    if (d->pipeline_layout) return true;
    VkDescriptorSetLayoutCreateInfo empty{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // Sets 0 and 1 are empty and only keep the numbers: the shaders expect textures at set 2 and
    // uniforms at set 3, and a layout has to list the sets before them.
    vkCreateDescriptorSetLayout(d->device, &empty, nullptr, &d->set_layouts[0]);
    vkCreateDescriptorSetLayout(d->device, &empty, nullptr, &d->set_layouts[1]);
    VkDescriptorSetLayoutBinding tex[2] = {};
    for (u32 i = 0; i < 2; i++) {
        tex[i].binding = i;
        tex[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        tex[i].descriptorCount = 1;
        tex[i].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo pushed{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    // Pushed sets are written straight into the command buffer at each bind, so the textures need
    // no descriptor pool and no tracking of when a set is free.
    pushed.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    pushed.bindingCount = 2;
    pushed.pBindings = tex;
    vkCreateDescriptorSetLayout(d->device, &pushed, nullptr, &d->set_layouts[2]);
    // Dynamic means the offset is given when the set is bound. One descriptor set can then serve
    // every push within a block.
    VkDescriptorSetLayoutBinding ubo{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo uci{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    uci.bindingCount = 1;
    uci.pBindings = &ubo;
    vkCreateDescriptorSetLayout(d->device, &uci, nullptr, &d->set_layouts[3]);
    VkPipelineLayoutCreateInfo pl{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pl.setLayoutCount = 4;
    pl.pSetLayouts = d->set_layouts;
    if (vkCreatePipelineLayout(d->device, &pl, nullptr, &d->pipeline_layout) != VK_SUCCESS) {
        setError("no pipeline layout");
        return false;
    }
    // Each uniform block takes one set, so the pool has room for 64 blocks.
    VkDescriptorPoolSize ps{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 64};
    VkDescriptorPoolCreateInfo pi{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pi.maxSets = 64;
    pi.poolSizeCount = 1;
    pi.pPoolSizes = &ps;
    vkCreateDescriptorPool(d->device, &pi, nullptr, &d->descriptor_pool);
    return true;
}

static VkFormat attributeFormat(u32 floats) {
    static const VkFormat f[] = {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
                                 VK_FORMAT_R32G32B32A32_SFLOAT};
    // Counts outside 1 to 4 are pulled to the nearest end, so the index stays inside the table.
    return f[(floats < 1 ? 1 : floats > 4 ? 4 : floats) - 1];
}

// Bakes the fixed state and the caller's choices into one object. The shaders are needed only
// during this call and may be released right after it.
GpuPipeline* gpu_create_pipeline(GpuDevice* d, const GpuPipelineDesc* p) {
    if (!makeLayout(d)) return nullptr;
    VkPipelineShaderStageCreateInfo st[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                             {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
    st[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    st[0].module = p->vs->module;
    st[0].pName = "main";
    st[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    st[1].module = p->fs->module;
    st[1].pName = "main";
    VkVertexInputBindingDescription bind{0, p->stride, VK_VERTEX_INPUT_RATE_VERTEX};
    VkVertexInputAttributeDescription attrs[GPU_MAX_ATTRIBUTES];
    u32 na = p->num_attributes > u32(GPU_MAX_ATTRIBUTES) ? u32(GPU_MAX_ATTRIBUTES) : p->num_attributes;
    // Attribute i goes to shader location i. All of them read from the one interleaved buffer at
    // binding 0.
    for (u32 i = 0; i < na; i++) attrs[i] = {i, 0, attributeFormat(p->attributes[i].floats), p->attributes[i].offset};
    VkPipelineVertexInputStateCreateInfo vi{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    // A pipeline without attributes (a covering triangle made from the
    // vertex index) has no binding, so that no buffer need be bound.
    vi.vertexBindingDescriptionCount = na ? 1 : 0;
    vi.pVertexBindingDescriptions = &bind;
    vi.vertexAttributeDescriptionCount = na;
    vi.pVertexAttributeDescriptions = attrs;
    VkPipelineInputAssemblyStateCreateInfo ia{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo vp{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    vp.viewportCount = 1;
    vp.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo rs{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Geometry beyond the near or far plane is drawn with its depth held at the limit instead of
    // being cut off. chooseDevice accepts only devices that can do this.
    rs.depthClampEnable = VK_TRUE;
    rs.polygonMode = VK_POLYGON_MODE_FILL;
    // Nothing is dropped for its winding here. For the game's triangles gfx_sp_tri1 has made that
    // choice on the CPU.
    rs.cullMode = VK_CULL_MODE_NONE;
    rs.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rs.depthBiasEnable = p->depth_bias;
    rs.depthBiasConstantFactor = p->bias_constant;
    rs.depthBiasSlopeFactor = p->bias_slope;
    rs.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo ms{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Must match the sample count of the targets in the pass where the pipeline is used.
    ms.rasterizationSamples = VkSampleCountFlagBits(p->samples ? p->samples : 1);
    VkPipelineDepthStencilStateCreateInfo ds{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    ds.depthTestEnable = p->depth_test;
    // Vulkan writes no depth while the test is off, so depth_write counts only together with
    // depth_test. To write without comparing, use the test with depth_compare 2.
    ds.depthWriteEnable = p->depth_test && p->depth_write;
    ds.depthCompareOp = p->depth_compare == 1   ? VK_COMPARE_OP_LESS
                        : p->depth_compare == 2 ? VK_COMPARE_OP_ALWAYS
                                                : VK_COMPARE_OP_LESS_OR_EQUAL;
    VkPipelineColorBlendAttachmentState ba{};
    ba.colorWriteMask = 0xF;
    if (p->blend) {
        ba.blendEnable = VK_TRUE;
        // Modulate gives source times destination plus nothing: 0.5 over 0.8 leaves 0.4. Source
        // alpha over, with alpha 0.25, takes a quarter of the source and three quarters of what is
        // there.
        VkBlendFactor src = p->blend == 2 ? VK_BLEND_FACTOR_DST_COLOR : VK_BLEND_FACTOR_SRC_ALPHA;
        VkBlendFactor dst = p->blend == 2 ? VK_BLEND_FACTOR_ZERO : VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        // Alpha is blended with the same factors as colour.
        ba.srcColorBlendFactor = ba.srcAlphaBlendFactor = src;
        ba.dstColorBlendFactor = ba.dstAlphaBlendFactor = dst;
        ba.colorBlendOp = ba.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    VkPipelineColorBlendStateCreateInfo cb{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    cb.attachmentCount = 1;
    cb.pAttachments = &ba;
    // Left out of the pipeline so that one pipeline serves every viewport. Both must then be set
    // in a pass before its first draw.
    VkDynamicState dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dy{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dy.dynamicStateCount = 2;
    dy.pDynamicStates = dyn;
    VkFormat color = VK_FORMAT_R8G8B8A8_UNORM;
    // With dynamic rendering there is no render pass object, so the target formats are stated
    // here. They must match the pass, and has_depth must agree with whether the pass has a depth
    // target.
    VkPipelineRenderingCreateInfo ri{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    ri.colorAttachmentCount = 1;
    ri.pColorAttachmentFormats = &color;
    ri.depthAttachmentFormat = p->has_depth ? vkFormatOf(p->depth_format) : VK_FORMAT_UNDEFINED;
    // gpu_end_render_pass attaches this format as stencil too, and the pipeline has to declare the
    // same.
    if (p->has_depth && p->depth_format == GPU_FORMAT_D24_UNORM_S8_UINT) ri.stencilAttachmentFormat = ri.depthAttachmentFormat;
    VkGraphicsPipelineCreateInfo ci{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &ri};
    ci.stageCount = 2;
    ci.pStages = st;
    ci.pVertexInputState = &vi;
    ci.pInputAssemblyState = &ia;
    ci.pViewportState = &vp;
    ci.pRasterizationState = &rs;
    ci.pMultisampleState = &ms;
    ci.pDepthStencilState = &ds;
    ci.pColorBlendState = &cb;
    ci.pDynamicState = &dy;
    ci.layout = d->pipeline_layout;
    GpuPipeline* pl = new GpuPipeline{};
    VkResult r = vkCreateGraphicsPipelines(d->device, VK_NULL_HANDLE, 1, &ci, nullptr, &pl->pipeline);
    if (r != VK_SUCCESS) {
        setError("no pipeline (error %d)", int(r));
        delete pl;
        return nullptr;
    }
    d->pipelines.insert(pl);
    return pl;
}

void gpu_release_pipeline(GpuDevice* d, GpuPipeline* pl) {
    if (!pl) return;
    releaseAfter(d, d->pipelines, pl, pl->last_use, [d](GpuPipeline* x) {
        vkDestroyPipeline(d->device, x->pipeline, nullptr);
        delete x;
    });
}

GpuRenderPass* gpu_begin_render_pass(GpuCommandBuffer* c, const GpuRenderPassDesc* desc) {
    // Everything a pass names is marked used now, so that a release before
    // the pass ends waits for the work, not for the replay.
    for (GpuTexture* t : {desc->color, desc->resolve, desc->depth})
        if (t) t->last_use = c->serial;
    // Nothing reaches the command buffer yet. The pass must be ended before the command buffer is
    // submitted, or its draws are lost.
    return new GpuRenderPass{c, *desc, {}};
}

void gpu_bind_pipeline(GpuRenderPass* rp, GpuPipeline* p) {
    GpuPassOp op{GpuPassOp::PIPELINE};
    op.pipeline = p;
    // Marked at the time of the call, so a release before the pass ends waits for this command
    // buffer.
    p->last_use = rp->cmd->serial;
    rp->ops.push_back(op);
}

void gpu_set_viewport(GpuRenderPass* rp, float x, float y, float w, float h, float mn, float mx) {
    GpuPassOp op{GpuPassOp::VIEWPORT};
    float f[6] = {x, y, w, h, mn, mx};
    memcpy(op.f, f, sizeof f);
    rp->ops.push_back(op);
}

void gpu_set_scissor(GpuRenderPass* rp, s32 x, s32 y, u32 w, u32 h) {
    GpuPassOp op{GpuPassOp::SCISSOR};
    op.i[0] = x;
    op.i[1] = y;
    op.u[0] = w;
    op.u[1] = h;
    rp->ops.push_back(op);
}

// The uniform ring: blocks of host-visible memory, each with its descriptor
// set; a block is written again only once the work that read it is done.
static const u32 kUboBlockSize = 1u << 20;

// Each push takes fresh bytes in the ring instead of changing earlier ones, because draws recorded
// before still read theirs when the GPU runs.
void gpu_push_uniforms(GpuRenderPass* rp, const void* data, u32 size) {
    GpuDevice* d = rp->cmd->dev;
    if (!makeLayout(d) || size > 256) return;
    u32 align = u32(d->props.limits.minUniformBufferOffsetAlignment);
    if (align < 16) align = 16;
    // Rounds the head up to the device's alignment: head 100 with alignment 64 gives 163 / 64 = 2,
    // so offset 128.
    u32 at = (d->ubo_head + align - 1) / align * align;
    // The descriptor spans 256 bytes from the offset whatever the push holds, so that much must
    // fit. With an alignment of 256, a 1 MiB block takes 4096 pushes.
    if (d->ubo_blocks.empty() || at + 256 > kUboBlockSize) {
        // Brings done_serial up to date, so that a block the GPU has finished with can be taken
        // again.
        collect(d, false);
        u32 n = u32(d->ubo_blocks.size()), found = n;
        for (u32 i = 0; i < n && found == n; i++)
            if (i != d->ubo_cur && d->ubo_blocks[i].last_use <= d->done_serial) found = i;
        // found equals n here, which is the index the new block gets from the push_back below. The
        // assignment to ubo_cur is then right in both cases.
        if (found == n) {
            GpuDevice::UboBlock u{};
            VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
            ci.size = kUboBlockSize;
            ci.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            vkCreateBuffer(d->device, &ci, nullptr, &u.buffer);
            VkMemoryRequirements req;
            vkGetBufferMemoryRequirements(d->device, u.buffer, &req);
            allocMemory(d, req, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, &u.memory);
            vkBindBufferMemory(d->device, u.buffer, u.memory, 0);
            void* p = nullptr;
            vkMapMemory(d->device, u.memory, 0, VK_WHOLE_SIZE, 0, &p);
            u.mapped = static_cast<u8*>(p);
            VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
            ai.descriptorPool = d->descriptor_pool;
            ai.descriptorSetCount = 1;
            ai.pSetLayouts = &d->set_layouts[3];
            vkAllocateDescriptorSets(d->device, &ai, &u.set);
            // The range starts at 0. The offset passed with each bind moves it to the bytes of
            // that push.
            VkDescriptorBufferInfo bi{u.buffer, 0, 256};
            VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            w.dstSet = u.set;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            w.pBufferInfo = &bi;
            vkUpdateDescriptorSets(d->device, 1, &w, 0, nullptr);
            d->ubo_blocks.push_back(u);
        }
        d->ubo_cur = found;
        at = 0;
    }
    GpuDevice::UboBlock& u = d->ubo_blocks[d->ubo_cur];
    memset(u.mapped + at, 0, 256);
    memcpy(u.mapped + at, data, size);
    // Keeps the block from being reused until this command buffer has finished.
    u.last_use = rp->cmd->serial;
    d->ubo_head = at + size;
    GpuPassOp op{GpuPassOp::UNIFORMS};
    op.set = u.set;
    op.u[0] = at;
    rp->ops.push_back(op);
}

// Both entries must be real objects even if the shader samples only one, since each is
// dereferenced here and again at the replay.
void gpu_bind_samplers(GpuRenderPass* rp, GpuTexture* const tex[2], GpuSampler* const samp[2]) {
    GpuPassOp op{GpuPassOp::SAMPLERS};
    for (int i = 0; i < 2; i++) {
        op.tex[i] = tex[i];
        op.samp[i] = samp[i];
        tex[i]->last_use = samp[i]->last_use = rp->cmd->serial;
    }
    rp->ops.push_back(op);
}

// offset is in bytes, so several batches can share one buffer, each bound at its own start.
void gpu_bind_vertex_buffer(GpuRenderPass* rp, GpuBuffer* b, u32 offset) {
    GpuPassOp op{GpuPassOp::VERTICES};
    op.buf = b;
    op.u[0] = offset;
    b->last_use = rp->cmd->serial;
    rp->ops.push_back(op);
}

void gpu_draw(GpuRenderPass* rp, u32 vertices) {
    GpuPassOp op{GpuPassOp::DRAW};
    op.u[0] = vertices;
    rp->ops.push_back(op);
}

// Puts all textures into place, opens the rendering and replays the operations in the order they
// were made. They were held back because Vulkan does not allow these layout changes while
// rendering is open.
void gpu_end_render_pass(GpuRenderPass* rp) {
    GpuCommandBuffer* c = rp->cmd;
    GpuDevice* d = c->dev;
    const GpuRenderPassDesc& pd = rp->desc;
    // Sampled textures first, then the targets: no barrier may fall inside the pass.
    for (GpuPassOp& op : rp->ops)
        if (op.kind == GpuPassOp::SAMPLERS)
            for (GpuTexture* t : op.tex)
                if (t && t->layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
                    transition(c, t, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The old picture is kept only for GPU_LOADOP_LOAD. A clear or don't-care starts from
    // undefined contents.
    transition(c, pd.color, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, pd.color_load != GPU_LOADOP_LOAD);
    // The resolve overwrites the whole target, so nothing of it needs keeping.
    if (pd.resolve) transition(c, pd.resolve, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true);
    if (pd.depth) transition(c, pd.depth, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, pd.depth_load != GPU_LOADOP_LOAD);
    VkRenderingAttachmentInfo ca{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    ca.imageView = pd.color->view;
    ca.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    ca.loadOp = pd.color_load == GPU_LOADOP_CLEAR ? VK_ATTACHMENT_LOAD_OP_CLEAR
                : pd.color_load == GPU_LOADOP_LOAD ? VK_ATTACHMENT_LOAD_OP_LOAD
                                                   : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    // The multisampled picture is stored even when it is resolved, so a later pass can load it and
    // go on drawing.
    ca.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    memcpy(ca.clearValue.color.float32, pd.clear_color, sizeof pd.clear_color);
    if (pd.resolve) {
        // Each resolved pixel is the average of its samples.
        ca.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        ca.resolveImageView = pd.resolve->view;
        ca.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    VkRenderingAttachmentInfo da{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    if (pd.depth) {
        da.imageView = pd.depth->view;
        da.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        da.loadOp = pd.depth_load == GPU_LOADOP_CLEAR ? VK_ATTACHMENT_LOAD_OP_CLEAR
                    : pd.depth_load == GPU_LOADOP_LOAD ? VK_ATTACHMENT_LOAD_OP_LOAD
                                                       : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        da.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        da.clearValue.depthStencil.depth = pd.clear_depth;
    }
    VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
    // Covers the whole colour target, so a clear reaches all of it. The scissor limits draws but
    // not the clear.
    ri.renderArea = {{0, 0}, {pd.color->desc.width, pd.color->desc.height}};
    ri.layerCount = 1;
    ri.colorAttachmentCount = 1;
    ri.pColorAttachments = &ca;
    bool stencil = pd.depth && pd.depth->desc.format == GPU_FORMAT_D24_UNORM_S8_UINT;
    ri.pDepthAttachment = pd.depth ? &da : nullptr;
    // The format carries stencil bits that no pipeline here uses. They are attached to match the
    // pipeline, but neither loaded nor kept.
    VkRenderingAttachmentInfo sa = da;
    sa.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    sa.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    ri.pStencilAttachment = stencil ? &sa : nullptr;
    // From here to vkCmdEndRendering no copy and no layout change may be recorded.
    vkCmdBeginRendering(c->cb, &ri);
    for (GpuPassOp& op : rp->ops) {
        switch (op.kind) {
        case GpuPassOp::PIPELINE:
            op.pipeline->last_use = c->serial;
            vkCmdBindPipeline(c->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, op.pipeline->pipeline);
            break;
        case GpuPassOp::VIEWPORT: {
            VkViewport v{op.f[0], op.f[1], op.f[2], op.f[3], op.f[4], op.f[5]};
            vkCmdSetViewport(c->cb, 0, 1, &v);
            break;
        }
        case GpuPassOp::SCISSOR: {
            VkRect2D r{{op.i[0], op.i[1]}, {op.u[0], op.u[1]}};
            vkCmdSetScissor(c->cb, 0, 1, &r);
            break;
        }
        case GpuPassOp::UNIFORMS:
            // Binds the block's set at number 3, with op.u[0] as the dynamic offset of the push.
            vkCmdBindDescriptorSets(c->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 3, 1, &op.set, 1,
                                    &op.u[0]);
            break;
        case GpuPassOp::SAMPLERS: {
            VkDescriptorImageInfo ii[2];
            VkWriteDescriptorSet w[2];
            for (u32 i = 0; i < 2; i++) {
                op.samp[i]->last_use = c->serial;
                ii[i] = {op.samp[i]->sampler, op.tex[i]->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
                // Sets the type and zeroes the rest. dstSet stays null, because Vulkan ignores it
                // for pushed descriptors.
                w[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
                w[i].dstBinding = i;
                w[i].descriptorCount = 1;
                w[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                w[i].pImageInfo = &ii[i];
            }
            // Writes both textures into set 2 as it stands at this point of the command buffer.
            // Draws recorded earlier keep the pair they had.
            vkCmdPushDescriptorSetKHR(c->cb, VK_PIPELINE_BIND_POINT_GRAPHICS, d->pipeline_layout, 2, 2, w);
            break;
        }
        case GpuPassOp::VERTICES: {
            op.buf->last_use = c->serial;
            // Widened because Vulkan takes buffer offsets as 64-bit values.
            VkDeviceSize off = op.u[0];
            vkCmdBindVertexBuffers(c->cb, 0, 1, &op.buf->buffer, &off);
            break;
        }
        case GpuPassOp::DRAW: vkCmdDraw(c->cb, op.u[0], 1, 0, 0); break;
        }
    }
    vkCmdEndRendering(c->cb);
    // The pass ends with this call and rp must not be used again. The targets stay in their
    // attachment layouts until something else needs them.
    delete rp;
}
