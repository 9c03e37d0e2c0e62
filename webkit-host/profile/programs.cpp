#include "programs.h"

#include "webkit-host/channel/launch_token.h"

#include <gtk/gtk.h>

#include <cstdio>

Programs::~Programs() {
    if (m_sweep)
        g_source_remove(m_sweep);
    // Views first: they belong to the profile's context.
    m_programs.clear();
}

void Programs::Serve(std::unique_ptr<ControlChannel> channel, std::string& token) {
    Program& program = m_programs.emplace_back();
    program.channel = std::move(channel);
    // Opens the channel at once: the engine's helper processes start
    // meanwhile, and the control's first commands wait for them here.
    program.engine = std::make_unique<PageEngine>(*program.channel, m_profile);
    program.channel->Open(
        token, [this, &program](const engine::Message& command) { OnCommand(program, command); },
        [this, &program] { Leave(program); });
    ForgetLaunchToken(token);
}

bool Programs::Join(int port, std::string& token) {
    auto channel = std::make_unique<ControlChannel>();
    std::string error;
    if (!channel->Connect(port, error)) {
        std::fprintf(stderr, "webkit-host: cannot reach the joining copy: %s\n", error.c_str());
        return false;
    }
    Serve(std::move(channel), token);
    return true;
}

void Programs::OnCommand(Program& program, const engine::Message& command) {
    if (program.leaving)
        return;
    // Answered from the main loop: a loop that is stuck says nothing, and
    // the control replaces the engine.
    if (command.verb == "quit")
        Leave(program);
    else if (command.verb == "ping")
        program.channel->Send("pong");
    else
        program.engine->Execute(command);
}

void Programs::Leave(Program& program) {
    program.leaving = true;
    if (!m_sweep)
        m_sweep = g_idle_add(&Programs::OnLeft, this);
}

gboolean Programs::OnLeft(gpointer data) {
    auto* self = static_cast<Programs*>(data);
    self->m_sweep = 0;
    self->m_programs.remove_if([](const Program& program) { return program.leaving; });
    self->EndWhenIdle();
    return G_SOURCE_REMOVE;
}

void Programs::Arrived() {
    m_expected = false;
    EndWhenIdle();
}

void Programs::EndWhenIdle() {
    if (m_programs.empty() && !m_expected)
        gtk_main_quit();
}
