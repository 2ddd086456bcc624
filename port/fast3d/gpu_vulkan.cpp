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
#define GPU_VK_INSTANCE(X)                                                                     \
    X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)        \
    X(vkGetPhysicalDeviceFeatures2) X(vkGetPhysicalDeviceQueueFamilyProperties)                \
    X(vkEnumerateDeviceExtensionProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)           \
    X(vkGetPhysicalDeviceFormatProperties) X(vkGetPhysicalDeviceImageFormatProperties)         \
    X(vkGetPhysicalDeviceMemoryProperties) X(vkCreateDebugUtilsMessengerEXT)                   \
    X(vkDestroyDebugUtilsMessengerEXT) X(vkDestroySurfaceKHR)                                  \
    X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)      \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR) X(vkGetPhysicalDeviceSurfacePresentModesKHR)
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
    X(vkCreateSemaphore) X(vkDestroySemaphore) X(vkCreateShaderModule) X(vkDestroyShaderModule)

#define GPU_VK_DECLARE(name) PFN_##name name;
namespace gpuvk {
GPU_VK_GLOBAL(GPU_VK_DECLARE)
GPU_VK_INSTANCE(GPU_VK_DECLARE)
GPU_VK_DEVICE(GPU_VK_DECLARE)
}  // namespace gpuvk
using namespace gpuvk;

static char sErr[512];
static PFN_vkGetInstanceProcAddr sGetInstanceProcAddr;
static u32 sValidationMessages;

static void setError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void setError(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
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
    if (seen.insert(d->messageIdNumber).second) Port_Log("SDL_gpu: validation: %s", d->pMessage);
    sValidationMessages++;
    return VK_FALSE;
}

static bool hasLayer(const char* name) {
    u32 n = 0;
    if (!vkEnumerateInstanceLayerProperties) return false;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> v(n);
    vkEnumerateInstanceLayerProperties(&n, v.data());
    for (auto& l : v)
        if (!strcmp(l.layerName, name)) return true;
    return false;
}

static const char kValidationLayer[] = "VK_LAYER_KHRONOS_validation";

static VkInstance createInstance(bool debug, bool* validation) {
    u32 version = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion) vkEnumerateInstanceVersion(&version);
    if (version < VK_API_VERSION_1_3) {
        setError("the Vulkan loader is older than 1.3");
        return VK_NULL_HANDLE;
    }
    u32 n = 0;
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
#define GPU_VK_LOAD_INSTANCE(name) name = reinterpret_cast<PFN_##name>(sGetInstanceProcAddr(inst, #name));
    GPU_VK_INSTANCE(GPU_VK_LOAD_INSTANCE)
    return inst;
}

static const char* const kDeviceExtensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME,
                                                VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};

// The first device with everything the layer relies on, and its graphics queue.
static VkPhysicalDevice chooseDevice(VkInstance inst, u32* queueFamily) {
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
        u32 q = ~0u;
        for (u32 i = 0; i < nq && q == ~0u; i++)
            if (qs[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) q = i;
        if (q == ~0u) miss += " graphics-queue";
        if (miss.empty()) {
            *queueFamily = q;
            return pd;
        }
        if (!why.empty()) why += "; ";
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
            vkDestroyInstance(inst, nullptr);
        }
        SDL_Vulkan_UnloadLibrary();
    }
    if (!ok && reason && n) snprintf(reason, n, "%s", sErr);
    return ok;
}

// ---- The device and its bookkeeping ----

struct GpuTexture {
    VkImage image;
    VkDeviceMemory memory;
    VkImageView view;
    GpuTextureDesc desc;
    VkFormat vkformat;
    VkImageAspectFlags aspect;
    VkImageLayout layout;  // of every level; the layer keeps them alike between operations
    u64 last_use;
};

struct GpuShader {
    VkShaderModule module;
    GpuShaderStage stage;
};

struct GpuStore {
    VkBuffer buffer;
    VkDeviceMemory memory;
    u8* mapped;
    u64 last_use;
};

struct GpuTransferBuffer {
    std::vector<GpuStore> stores;
    u32 cur;
    u32 size;
    bool download;
};

struct GpuCommandBuffer {
    GpuDevice* dev;
    VkCommandBuffer cb;
    u64 serial;
    GpuTexture* swap_image;  // acquired for this command buffer, presented at its submission
    u32 swap_index;
    VkSemaphore acquired;
};

struct GpuSemaphore {
    VkSemaphore sem;
    u64 last_use;
};

struct GpuSubmission {
    u64 serial;
    VkFence fence;
    VkCommandBuffer cb;
};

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
    u64 next_serial;  // of the next command buffer acquired
    u64 done_serial;  // every submission up to this one has finished
    GpuCommandBuffer* recording;
    std::vector<GpuSubmission> pending;
    struct Release {
        u64 serial;
        std::function<void()> destroy;
    };
    std::vector<Release> releases;
    std::set<GpuTexture*> textures;
    std::set<GpuTransferBuffer*> transfer_buffers;
    std::set<GpuShader*> shaders;
    // The claimed window.
    SDL_Window* window;
    VkSurfaceKHR surface;
    VkSwapchainKHR swapchain;
    VkSurfaceFormatKHR format;
    VkExtent2D extent;
    GpuPresentMode mode;
    u32 in_flight;
    bool out_of_date;
    std::vector<GpuTexture*> images;     // wrappers of the swapchain's images
    std::vector<VkSemaphore> presentable;  // per image: its commands finished
    std::vector<GpuSemaphore> acquire_sems;
    std::vector<u64> presents;  // serials of submissions that present
};

GpuDevice* gpu_create_device(bool debug) {
    if (!loadLibrary()) return nullptr;
    GpuDevice* d = new GpuDevice{};
    bool validation = false;
    d->instance = createInstance(debug, &validation);
    if (!d->instance) {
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
    f13.dynamicRendering = VK_TRUE;
    f13.synchronization2 = VK_TRUE;
    VkPhysicalDeviceFeatures2 f{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &f13};
    f.features.depthClamp = VK_TRUE;
    VkDeviceCreateInfo ci{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &f};
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = u32(sizeof kDeviceExtensions / sizeof *kDeviceExtensions);
    ci.ppEnabledExtensionNames = kDeviceExtensions;
    VkResult r = vkCreateDevice(d->physical, &ci, nullptr, &d->device);
    if (r != VK_SUCCESS) {
        setError("no Vulkan device (error %d)", int(r));
        d->device = VK_NULL_HANDLE;
        gpu_destroy_device(d);
        return nullptr;
    }
#define GPU_VK_LOAD_DEVICE(name) name = reinterpret_cast<PFN_##name>(vkGetDeviceProcAddr(d->device, #name));
    GPU_VK_DEVICE(GPU_VK_LOAD_DEVICE)
    vkGetDeviceQueue(d->device, d->queue_family, 0, &d->queue);
    vkGetPhysicalDeviceMemoryProperties(d->physical, &d->mem);
    vkGetPhysicalDeviceProperties(d->physical, &d->props);
    VkCommandPoolCreateInfo pi{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pi.queueFamilyIndex = d->queue_family;
    vkCreateCommandPool(d->device, &pi, nullptr, &d->pool);
    d->next_serial = 1;
    return d;
}

// Frees what finished submissions kept alive.
static void collect(GpuDevice* d, bool block) {
    for (size_t i = 0; i < d->pending.size();) {
        GpuSubmission& s = d->pending[i];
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
    if (d->recording && d->done_serial >= d->recording->serial) d->done_serial = d->recording->serial - 1;
    for (size_t i = 0; i < d->releases.size();) {
        if (d->releases[i].serial <= d->done_serial) {
            auto fn = std::move(d->releases[i].destroy);
            d->releases.erase(d->releases.begin() + i);
            fn();
        } else {
            i++;
        }
    }
}

void gpu_wait_idle(GpuDevice* d) { collect(d, true); }

static void destroyTexture(GpuDevice* d, GpuTexture* t) {
    vkDestroyImageView(d->device, t->view, nullptr);
    vkDestroyImage(d->device, t->image, nullptr);
    vkFreeMemory(d->device, t->memory, nullptr);
    delete t;
}

static void destroyStore(GpuDevice* d, GpuStore& s) {
    vkDestroyBuffer(d->device, s.buffer, nullptr);
    vkFreeMemory(d->device, s.memory, nullptr);
}

void gpu_destroy_device(GpuDevice* d) {
    if (!d) return;
    if (d->device) {
        vkDeviceWaitIdle(d->device);
        collect(d, true);
        gpu_release_window(d);
        for (GpuTexture* t : d->textures) destroyTexture(d, t);
        for (GpuShader* sh : d->shaders) {
            vkDestroyShaderModule(d->device, sh->module, nullptr);
            delete sh;
        }
        for (GpuTransferBuffer* tb : d->transfer_buffers) {
            for (GpuStore& s : tb->stores) destroyStore(d, s);
            delete tb;
        }
        if (d->recording) {
            vkFreeCommandBuffers(d->device, d->pool, 1, &d->recording->cb);
            delete d->recording;
        }
        vkDestroyCommandPool(d->device, d->pool, nullptr);
        vkDestroyDevice(d->device, nullptr);
    }
    if (d->messenger) vkDestroyDebugUtilsMessengerEXT(d->instance, d->messenger, nullptr);
    if (d->instance) vkDestroyInstance(d->instance, nullptr);
    delete d;
    SDL_Vulkan_UnloadLibrary();
}

u32 gpu_live_objects(GpuDevice* d) {
    return u32(d->textures.size() + d->transfer_buffers.size() + d->shaders.size() + d->releases.size());
}

GpuShader* gpu_create_shader(GpuDevice* d, GpuShaderStage stage, const u32* words, size_t count) {
    VkShaderModuleCreateInfo ci{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    ci.codeSize = count * 4;
    ci.pCode = words;
    GpuShader* sh = new GpuShader{VK_NULL_HANDLE, stage};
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

// ---- Formats and textures ----

static VkFormat vkFormatOf(GpuTextureFormat f) {
    switch (f) {
    case GPU_FORMAT_R8G8B8A8_UNORM: return VK_FORMAT_R8G8B8A8_UNORM;
    case GPU_FORMAT_D24_UNORM: return VK_FORMAT_X8_D24_UNORM_PACK32;
    case GPU_FORMAT_D24_UNORM_S8_UINT: return VK_FORMAT_D24_UNORM_S8_UINT;
    case GPU_FORMAT_D32_FLOAT: return VK_FORMAT_D32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

static VkImageUsageFlags vkUsageOf(u32 usage) {
    VkImageUsageFlags u = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (usage & GPU_TEXTUREUSAGE_SAMPLER) u |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (usage & GPU_TEXTUREUSAGE_COLOR_TARGET) u |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (usage & GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET) u |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    return u;
}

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
    return samples != 0 && (samples & (samples - 1)) == 0 && (p.sampleCounts & samples);
}

static s32 memoryType(GpuDevice* d, u32 bits, VkMemoryPropertyFlags want) {
    for (u32 i = 0; i < d->mem.memoryTypeCount; i++)
        if ((bits & (1u << i)) && (d->mem.memoryTypes[i].propertyFlags & want) == want) return s32(i);
    return -1;
}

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
    t->aspect = desc->format == GPU_FORMAT_R8G8B8A8_UNORM ? VK_IMAGE_ASPECT_COLOR_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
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
    d->textures.erase(t);
    d->releases.push_back({t->last_use, [d, t] { destroyTexture(d, t); }});
    collect(d, false);
}

// ---- Transfer buffers ----

static bool newStore(GpuDevice* d, GpuTransferBuffer* tb) {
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
    s32 type = tb->download ? memoryType(d, req.memoryTypeBits, want | VK_MEMORY_PROPERTY_HOST_CACHED_BIT) : -1;
    if (type < 0) type = memoryType(d, req.memoryTypeBits, want);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = u32(type);
    if (type < 0 || vkAllocateMemory(d->device, &ai, nullptr, &s.memory) != VK_SUCCESS) {
        setError("no %u bytes of host-visible memory", tb->size);
        vkDestroyBuffer(d->device, s.buffer, nullptr);
        return false;
    }
    vkBindBufferMemory(d->device, s.buffer, s.memory, 0);
    void* p = nullptr;
    vkMapMemory(d->device, s.memory, 0, VK_WHOLE_SIZE, 0, &p);
    s.mapped = static_cast<u8*>(p);
    tb->stores.push_back(s);
    tb->cur = u32(tb->stores.size() - 1);
    return true;
}

GpuTransferBuffer* gpu_create_transfer_buffer(GpuDevice* d, u32 size, bool download) {
    GpuTransferBuffer* tb = new GpuTransferBuffer{};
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
    d->transfer_buffers.erase(tb);
    u64 last = 0;
    for (GpuStore& s : tb->stores) last = s.last_use > last ? s.last_use : last;
    d->releases.push_back({last, [d, tb] {
                               for (GpuStore& s : tb->stores) destroyStore(d, s);
                               delete tb;
                           }});
    collect(d, false);
}

void* gpu_map_transfer_buffer(GpuDevice* d, GpuTransferBuffer* tb, bool cycle) {
    collect(d, false);
    if (cycle && tb->stores[tb->cur].last_use > d->done_serial) {
        u32 n = u32(tb->stores.size()), found = n;
        for (u32 i = 0; i < n && found == n; i++)
            if (tb->stores[i].last_use <= d->done_serial) found = i;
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
    if (d->recording) {
        setError("a command buffer is already being recorded");
        return nullptr;
    }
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
    d->recording = new GpuCommandBuffer{d, cb, d->next_serial++};
    return d->recording;
}

// Every transition waits for all earlier work on the image and makes its
// writes visible to all later work: simple, and enough for a frame's handful
// of copies.
static void transition(GpuCommandBuffer* c, GpuTexture* t, VkImageLayout to, bool discard = false) {
    t->last_use = c->serial;
    VkImageMemoryBarrier2 b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    b.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    b.oldLayout = discard ? VK_IMAGE_LAYOUT_UNDEFINED : t->layout;
    b.newLayout = to;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = t->image;
    b.subresourceRange = {t->aspect, 0, t->desc.levels, 0, 1};
    VkDependencyInfo di{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    di.imageMemoryBarrierCount = 1;
    di.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(c->cb, &di);
    t->layout = to;
}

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

void gpu_upload_to_texture(GpuCommandBuffer* c, GpuTransferBuffer* tb, u32 offset, GpuTexture* t, u32 x,
                           u32 y, u32 w, u32 h) {
    GpuStore& s = tb->stores[tb->cur];
    s.last_use = c->serial;
    // A copy over the whole level keeps nothing of the old contents.
    bool whole = x == 0 && y == 0 && w == t->desc.width && h == t->desc.height && t->desc.levels == 1;
    transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, whole);
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    r.bufferRowLength = w;
    r.bufferImageHeight = h;
    r.imageSubresource = {t->aspect, 0, 0, 1};
    r.imageOffset = {s32(x), s32(y), 0};
    r.imageExtent = {w, h, 1};
    vkCmdCopyBufferToImage(c->cb, s.buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &r);
}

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
    hostBarrier(c, true);
}

void gpu_generate_mipmaps(GpuCommandBuffer* c, GpuTexture* t) {
    if (t->desc.levels < 2) return;
    transition(c, t, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    s32 w = s32(t->desc.width), h = s32(t->desc.height);
    for (u32 l = 1; l < t->desc.levels; l++) {
        levelBarrier(c, t, l - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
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
    levelBarrier(c, t, t->desc.levels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    t->layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

void gpu_blit(GpuCommandBuffer* c, const GpuBlitInfo* in) {
    GpuTexture* s = in->src.texture;
    GpuTexture* d = in->dst.texture;
    transition(c, s, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    transition(c, d, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, in->load_op != GPU_LOADOP_LOAD);
    if (in->load_op == GPU_LOADOP_CLEAR) {
        VkClearColorValue cc;
        memcpy(cc.float32, in->clear_color, sizeof cc.float32);
        VkImageSubresourceRange r{d->aspect, in->dst.level, 1, 0, 1};
        vkCmdClearColorImage(c->cb, d->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &cc, 1, &r);
        transition(c, d, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    }
    VkImageBlit b{};
    b.srcSubresource = {s->aspect, in->src.level, 0, 1};
    b.srcOffsets[0] = {s32(in->src.x), s32(in->src.y), 0};
    b.srcOffsets[1] = {s32(in->src.x + in->src.w), s32(in->src.y + in->src.h), 1};
    b.dstSubresource = {d->aspect, in->dst.level, 0, 1};
    s32 y0 = s32(in->dst.y), y1 = s32(in->dst.y + in->dst.h);
    b.dstOffsets[0] = {s32(in->dst.x), in->flip_vertical ? y1 : y0, 0};
    b.dstOffsets[1] = {s32(in->dst.x + in->dst.w), in->flip_vertical ? y0 : y1, 1};
    vkCmdBlitImage(c->cb, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b,
                   in->filter == GPU_FILTER_LINEAR ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
}

bool gpu_submit(GpuCommandBuffer* c, bool wait) {
    GpuDevice* d = c->dev;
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
        wait_si.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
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
        pi.pWaitSemaphores = &d->presentable[c->swap_index];
        pi.swapchainCount = 1;
        pi.pSwapchains = &d->swapchain;
        pi.pImageIndices = &c->swap_index;
        VkResult pr = vkQueuePresentKHR(d->queue, &pi);
        if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR) d->out_of_date = true;
        d->presents.push_back(c->serial);
    }
    d->recording = nullptr;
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
    collect(d, wait);
    return true;
}

// ---- The window ----

static const char* formatName(VkFormat f) {
    return f == VK_FORMAT_B8G8R8A8_UNORM ? "B8G8R8A8_UNORM" : "R8G8B8A8_UNORM";
}

const char* gpu_swapchain_format_name(GpuDevice* d) { return formatName(d->format.format); }

static VkPresentModeKHR vkModeOf(GpuPresentMode m) {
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
    collect(d, true);
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physical, d->surface, &caps) != VK_SUCCESS) {
        setError("the window's surface is lost");
        return false;
    }
    VkExtent2D e = caps.currentExtent;
    if (e.width == 0xFFFFFFFFu) {
        int w = 0, h = 0;
        SDL_Vulkan_GetDrawableSize(d->window, &w, &h);
        e = {u32(w), u32(h)};
    }
    if (e.width == 0 || e.height == 0) {
        d->extent = e;
        return true;  // minimised: no images until it has a size again
    }
    u32 count = caps.minImageCount + 1;
    if (caps.maxImageCount && count > caps.maxImageCount) count = caps.maxImageCount;
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = d->surface;
    ci.minImageCount = count;
    ci.imageFormat = d->format.format;
    ci.imageColorSpace = d->format.colorSpace;
    ci.imageExtent = e;
    ci.imageArrayLayers = 1;
    ci.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    ci.presentMode = vkModeOf(d->mode);
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = d->swapchain;
    VkSwapchainKHR sc = VK_NULL_HANDLE;
    VkResult r = vkCreateSwapchainKHR(d->device, &ci, nullptr, &sc);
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
    if (!d->window && !d->surface) return;
    vkDeviceWaitIdle(d->device);
    collect(d, true);
    dropSwapchainImages(d);
    for (GpuSemaphore& s : d->acquire_sems) vkDestroySemaphore(d->device, s.sem, nullptr);
    d->acquire_sems.clear();
    if (d->swapchain) vkDestroySwapchainKHR(d->device, d->swapchain, nullptr);
    if (d->surface) vkDestroySurfaceKHR(d->instance, d->surface, nullptr);
    d->swapchain = VK_NULL_HANDLE;
    d->surface = VK_NULL_HANDLE;
    d->window = nullptr;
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
    d->in_flight = frames_in_flight;
    if (mode != d->mode) {
        d->mode = mode;
        return makeSwapchain(d);
    }
    return true;
}

GpuTexture* gpu_acquire_swapchain_texture(GpuCommandBuffer* c, u32* w, u32* h) {
    GpuDevice* d = c->dev;
    sErr[0] = 0;
    if (!d->window || c->swap_image) {
        setError(d->window ? "a swapchain image is already acquired" : "no window claimed");
        return nullptr;
    }
    // Frames in flight: the oldest present must finish before another starts.
    while (d->presents.size() >= d->in_flight) {
        u64 oldest = d->presents.front();
        for (GpuSubmission& s : d->pending)
            if (s.serial == oldest) vkWaitForFences(d->device, 1, &s.fence, VK_TRUE, UINT64_MAX);
        d->presents.erase(d->presents.begin());
    }
    int dw = 0, dh = 0;
    SDL_Vulkan_GetDrawableSize(d->window, &dw, &dh);
    if (d->out_of_date || u32(dw) != d->extent.width || u32(dh) != d->extent.height || !d->swapchain) {
        if (!makeSwapchain(d)) return nullptr;
    }
    if (!d->swapchain || d->extent.width == 0 || d->extent.height == 0) return nullptr;
    collect(d, false);
    // An acquire semaphore is reused once the submission that waited on it is done.
    GpuSemaphore* sem = nullptr;
    for (GpuSemaphore& s : d->acquire_sems)
        if (!sem && s.last_use != 0 && s.last_use <= d->done_serial) sem = &s;
    if (!sem) {
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        GpuSemaphore s{};
        vkCreateSemaphore(d->device, &si, nullptr, &s.sem);
        d->acquire_sems.push_back(s);
        sem = &d->acquire_sems.back();
    }
    u32 index = 0;
    VkResult r = VK_SUCCESS;
    for (int tries = 0; tries < 2; tries++) {
        r = vkAcquireNextImageKHR(d->device, d->swapchain, UINT64_MAX, sem->sem, VK_NULL_HANDLE, &index);
        if (r != VK_ERROR_OUT_OF_DATE_KHR) break;
        if (!makeSwapchain(d)) return nullptr;
        if (!d->swapchain) return nullptr;
    }
    if (r == VK_SUBOPTIMAL_KHR) d->out_of_date = true;
    else if (r != VK_SUCCESS) {
        setError("no swapchain image (error %d)", int(r));
        return nullptr;
    }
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
