// The serial port scan over a made-up sysfs and /dev tree: which ttys count, their order,
// the by-id names, and following a port name to its node.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/serial_ports.h"
#include "support/test_helpers.h"

namespace {

/// A sysfs and a /dev tree in a temporary folder.
class FakePortTree {
public:
    FakePortTree()
    {
        roots.sys = tmp.file("sys");
        roots.dev = tmp.file("dev");
        MakeDirs(roots.sys + "/class/tty");
        MakeDirs(roots.dev + "/serial/by-id");
    }

    /// A tty as sysfs lists it: with a device link when `hardware`, with a UART type file
    /// when `type` is 0 or more, and with a node in /dev when `node`.
    void AddTty(const std::string& name, bool hardware, int type = -1, bool node = true)
    {
        std::string dir = roots.sys + "/class/tty/" + name;
        MakeDirs(dir);
        if (hardware)
            MakeDirs(dir + "/device");
        if (type >= 0)
            WriteFileBytes(dir + "/type", std::to_string(type) + "\n");
        if (node) {
            std::string nodeName = name;
            for (char& c : nodeName)
                if (c == '!')
                    c = '/';
            std::string nodePath = roots.dev + "/" + nodeName;
            MakeDirs(nodePath.substr(0, nodePath.rfind('/')));
            WriteFileBytes(nodePath, "");
        }
    }

    /// A /dev/serial/by-id link.
    void AddById(const std::string& link, const std::string& target)
    {
        ASSERT_EQ(symlink(target.c_str(), (roots.dev + "/serial/by-id/" + link).c_str()), 0);
    }

    std::string Dev(const std::string& name) const { return roots.dev + "/" + name; }

    TempDir tmp;
    SerialPortRoots roots;

private:
    static void MakeDirs(const std::string& path)
    {
        for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1))
            mkdir(path.substr(0, at).c_str(), 0755);
        mkdir(path.c_str(), 0755);
    }
};

} // namespace

TEST(SerialPortsTest, OnlyTtysWithHardwareAreListedInKindAndNumberOrder)
{
    FakePortTree tree;
    tree.AddTty("tty0", false);              // virtual terminal
    tree.AddTty("console", false);
    tree.AddTty("ptmx", false);
    tree.AddTty("ttyS0", true, 0);           // 8250 placeholder, no UART
    tree.AddTty("ttyS1", true, 4);
    tree.AddTty("ttyS10", true, 4);
    tree.AddTty("ttyS2", true, 4);
    tree.AddTty("ttyUSB1", true);
    tree.AddTty("ttyUSB0", true);
    tree.AddTty("ttyACM0", true);
    tree.AddTty("ttyUSB7", true, -1, false); // gone from /dev: nothing to open
    const std::vector<std::string> expected = {
        tree.Dev("ttyACM0"), tree.Dev("ttyS1"),   tree.Dev("ttyS2"),
        tree.Dev("ttyS10"),  tree.Dev("ttyUSB0"), tree.Dev("ttyUSB1"),
    };
    EXPECT_EQ(FindSerialPorts(tree.roots), expected);
    // The same tree scanned again gives the same list.
    EXPECT_EQ(FindSerialPorts(tree.roots), expected);
}

TEST(SerialPortsTest, AByIdLinkNamesThePortItLeadsTo)
{
    FakePortTree tree;
    tree.AddTty("ttyUSB0", true);
    tree.AddTty("ttyUSB1", true);
    tree.AddTty("ttyACM0", true);
    // Relative links as udev makes them; two names for one adapter: the first by name wins.
    tree.AddById("usb-FTDI_FT232R_A600-if00-port0", "../../ttyUSB1");
    tree.AddById("usb-Acme_Bridge_42-if01", "../../ttyUSB0");
    tree.AddById("usb-Acme_Bridge_42-if00", "../../ttyUSB0");
    tree.AddById("usb-Dangling-if00", "../../ttyUSB9");
    const std::string byId = tree.roots.dev + "/serial/by-id/";
    const std::vector<std::string> expected = {
        tree.Dev("ttyACM0"),
        byId + "usb-Acme_Bridge_42-if00",
        byId + "usb-FTDI_FT232R_A600-if00-port0",
    };
    EXPECT_EQ(FindSerialPorts(tree.roots), expected);
}

TEST(SerialPortsTest, ATtyInASubfolderOfDevIsFoundUnderItsPath)
{
    FakePortTree tree;
    tree.AddTty("usb!ttyX3", true);
    EXPECT_EQ(FindSerialPorts(tree.roots), std::vector<std::string>{tree.Dev("usb/ttyX3")});
}

TEST(SerialPortsTest, NoSysfsMeansNoPorts)
{
    SerialPortRoots roots;
    TempDir tmp;
    roots.sys = tmp.file("nothing");
    roots.dev = tmp.file("dev");
    EXPECT_TRUE(FindSerialPorts(roots).empty());
}

TEST(SerialPortsTest, APortNameLeadsToItsNodeOrToNothing)
{
    FakePortTree tree;
    tree.AddTty("ttyUSB0", true);
    tree.AddById("usb-Acme-if00", "../../ttyUSB0");
    char real[4096];
    ASSERT_NE(realpath(tree.Dev("ttyUSB0").c_str(), real), nullptr);
    EXPECT_EQ(SerialPortNode(tree.Dev("ttyUSB0")), real);
    EXPECT_EQ(SerialPortNode(tree.roots.dev + "/serial/by-id/usb-Acme-if00"), real);
    EXPECT_EQ(SerialPortNode(tree.Dev("ttyUSB5")), "");
    EXPECT_EQ(SerialPortNode(""), "");
    EXPECT_EQ(SerialPortNode("com\\1"), ""); // no device name at all
}
