/*
 * Accepts loopback connections on one thread and answers each on a thread of its own, from a table
 * of routes that tests may fill while it runs. A handler reads one request up to the blank line,
 * copies the route for its path, sends the response and closes the connection. The route table is
 * shared under a mutex and the counters are atomic. Stopping works through a pipe that each
 * blocking poll watches beside its socket, so the destructor can wake the threads and join them.
 */
#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the tests of the web loader and its users. Routes answer with a
// fixed status, headers and body; a silent route reads the request and never answers until the server
// stops (it notes when the client gives up on it).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LocalHttpServer {
  public:
    struct Route {
        int status = 200;
        std::string body;
        std::string extraHeaders;  // each ending in \r\n
        bool silent = false;
    };

    LocalHttpServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listen_ < 0) throw std::runtime_error("socket");
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so servers in parallel tests do not collide.
        // getsockname reads the choice back below.
        addr.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 64) != 0)
            throw std::runtime_error("bind/listen");
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (::pipe(stopPipe_) != 0) throw std::runtime_error("pipe");
        // Started last, because the loop uses the listening socket and the pipe at once.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    // The byte is never read, so the pipe stays readable and wakes every thread that polls it. The
    // acceptor is joined first: it alone appends to handlers_, so the loop over that vector must
    // not start before it has ended. The descriptors are closed after the joins, when no thread
    // can still poll them.
    ~LocalHttpServer() {
        stopping_ = true;
        char c = 'x';
        (void)!::write(stopPipe_[1], &c, 1);
        acceptor_.join();
        for (auto& t : handlers_) t.join();
        ::close(listen_);
        ::close(stopPipe_[0]);
        ::close(stopPipe_[1]);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Replaces an earlier route for the same path. A request that has already copied the old one
    // is still answered with it.
    void route(const std::string& path, Route r) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(r);
    }
    void serve(const std::string& path, std::string body, int status = 200) {
        route(path, Route{status, std::move(body), "", false});
    }
    void silent(const std::string& path) { route(path, Route{200, "", "", true}); }

    int requests() const { return requests_; }
    // Silent requests whose client closed the connection before the server stopped.
    int abandonedByClient() const { return abandoned_; }

  private:
    void acceptLoop() {
        while (true) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            if (fds[1].revents) return;
            int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // A thread per connection keeps a silent route from holding up the other requests.
            handlers_.emplace_back([this, fd] { handle(fd); });
        }
    }

    // Waits for data on fd or the stop signal; false when stopping.
    bool waitReadable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        // When data and the stop signal are both there, the stop wins.
        return !fds[1].revents;
    }

    void handle(int fd) {
        std::string request;
        char buf[4096];
        // The blank line may arrive split over several reads, so the search runs over everything
        // gathered so far.
        while (request.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(fd)) return closeFd(fd);
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return closeFd(fd);
            request.append(buf, static_cast<size_t>(n));
        }
        // Counted once the header is complete and before the lookup, so requests answered with 404
        // count too.
        ++requests_;
        // For "GET /hello.txt HTTP/1.1" the spaces are at 3 and 14, so the path is the 10
        // characters from position 4.
        size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        Route r;
        bool found;
        {
            // The route is copied out so that the lock is not held during a slow send or a silent
            // wait.
            std::lock_guard lock(mutex_);
            auto it = routes_.find(path);
            found = it != routes_.end();
            if (found) r = it->second;
        }
        if (!found) r = Route{404, "not found", "", false};
        if (r.silent) {
            // Hold the connection; a read of 0 bytes means the client hung up.
            while (waitReadable(fd)) {
                if (::recv(fd, buf, sizeof buf, 0) <= 0) {
                    ++abandoned_;
                    break;
                }
            }
            return closeFd(fd);
        }
        std::string response = "HTTP/1.1 " + std::to_string(r.status) +
                               " X\r\nContent-Length: " + std::to_string(r.body.size()) +
                               "\r\nConnection: close\r\n" + r.extraHeaders + "\r\n" + r.body;
        size_t sent = 0;
        while (sent < response.size()) {
            // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a closed
            // connection into an error return; without it SIGPIPE would end the test process.
            ssize_t n = ::send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        closeFd(fd);
    }

    static void closeFd(int fd) { ::close(fd); }

    int listen_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> requests_{0}, abandoned_{0};
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::thread acceptor_;
    std::vector<std::thread> handlers_;  // acceptor thread only until it stops
};

}  // namespace testing_support
