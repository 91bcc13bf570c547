-- TeamLume local backend schema. Loaded once into a fresh database by backend/start.
-- Requests run as the role "anon" or "authenticated" with the caller's JWT claims in
-- request.jwt.claims, so row-level security decides what each user reads and writes.

SET client_min_messages = warning;
CREATE EXTENSION IF NOT EXISTS pgcrypto;
CREATE EXTENSION IF NOT EXISTS unaccent;

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN CREATE ROLE anon NOLOGIN NOINHERIT; END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN CREATE ROLE authenticated NOLOGIN NOINHERIT; END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN CREATE ROLE service_role NOLOGIN NOINHERIT BYPASSRLS; END IF;
END $$;

CREATE SCHEMA auth;
CREATE SCHEMA private;
CREATE SCHEMA storage;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO anon, authenticated, service_role;
GRANT USAGE ON SCHEMA auth, private TO anon, authenticated, service_role;
-- Functions are callable only where granted. A per-schema default cannot take back the global
-- EXECUTE grant to PUBLIC, so the global default is changed, and the end of this file revokes
-- PUBLIC's right on every function again before granting each one (backend/function_grants.txt).
ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- ---------------------------------------------------------------------------------------------
-- Accounts
-- ---------------------------------------------------------------------------------------------
CREATE TABLE auth.users (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  email text NOT NULL,
  encrypted_password text NOT NULL,
  raw_user_meta_data jsonb NOT NULL DEFAULT '{}',
  created_at timestamptz NOT NULL DEFAULT now(),
  last_sign_in_at timestamptz
);
CREATE UNIQUE INDEX users_email_key ON auth.users (lower(email));

CREATE TABLE auth.sessions (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE auth.refresh_tokens (
  token_hash text PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  session_id uuid NOT NULL REFERENCES auth.sessions (id) ON DELETE CASCADE,
  parent text,  -- the token this one replaced
  revoked boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION auth.jwt() RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT COALESCE(NULLIF(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;
CREATE FUNCTION auth.uid() RETURNS uuid LANGUAGE sql STABLE AS $$
  SELECT NULLIF(auth.jwt() ->> 'sub', '')::uuid
$$;
CREATE FUNCTION auth.role() RETURNS text LANGUAGE sql STABLE AS $$
  SELECT auth.jwt() ->> 'role'
$$;

-- ---------------------------------------------------------------------------------------------
-- People and groups
-- ---------------------------------------------------------------------------------------------
CREATE TABLE public.profiles (
  id uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  display_name text NOT NULL DEFAULT 'Người dùng',
  avatar_url text,
  role text NOT NULL DEFAULT 'member' CHECK (role IN ('admin', 'member', 'bot')),
  status text NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  email text,
  username text CONSTRAINT profiles_username_key UNIQUE
    CONSTRAINT profiles_username_check CHECK (username ~ '^[[:alpha:]0-9._-]{3,30}$'),
  fcm_token text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  last_seen_at timestamptz
);
CREATE UNIQUE INDEX profiles_username_lower ON public.profiles (lower(username));

CREATE TABLE public.employee_departments (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  department text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.groups (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  name text NOT NULL DEFAULT 'Nhóm',
  description text,
  avatar_url text,
  type text NOT NULL DEFAULT 'normal' CHECK (type IN ('normal', 'dm', 'bot', 'topic', 'announcement')),
  created_by uuid REFERENCES public.profiles (id) ON DELETE SET NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.chat_tags (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES public.profiles (id) ON DELETE CASCADE,
  name text NOT NULL,
  sort_order int NOT NULL DEFAULT 0,
  collapsed boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.group_members (
  group_id uuid NOT NULL REFERENCES public.groups (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  role text NOT NULL DEFAULT 'member' CHECK (role IN ('admin', 'member')),
  muted boolean NOT NULL DEFAULT false,
  muted_until timestamptz,
  pinned boolean NOT NULL DEFAULT false,
  pinned_at timestamptz,
  tag_id uuid,
  last_read_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (group_id, user_id)
);
CREATE INDEX group_members_user ON public.group_members (user_id);

-- ---------------------------------------------------------------------------------------------
-- Chat
-- ---------------------------------------------------------------------------------------------
CREATE TABLE public.messages (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  group_id uuid NOT NULL REFERENCES public.groups (id) ON DELETE CASCADE,
  sender_id uuid NOT NULL CONSTRAINT messages_sender_id_fkey REFERENCES public.profiles (id),
  content text NOT NULL DEFAULT '',
  content_type text NOT NULL DEFAULT 'text',
  metadata jsonb NOT NULL DEFAULT '{}',
  reply_to uuid REFERENCES public.messages (id) ON DELETE SET NULL,
  recalled boolean NOT NULL DEFAULT false,
  pinned boolean NOT NULL DEFAULT false,
  edited boolean NOT NULL DEFAULT false,
  edited_at timestamptz,
  hidden_for uuid[] NOT NULL DEFAULT '{}',
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX messages_group_created ON public.messages (group_id, created_at DESC);

CREATE TABLE public.message_reactions (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  message_id uuid NOT NULL REFERENCES public.messages (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  emoji text NOT NULL,
  group_id uuid,
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT message_reactions_message_id_user_id_key UNIQUE (message_id, user_id)
);

CREATE TABLE public.message_edit_history (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  message_id uuid NOT NULL REFERENCES public.messages (id) ON DELETE CASCADE,
  old_content text,
  edited_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.polls (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  message_id uuid NOT NULL UNIQUE REFERENCES public.messages (id) ON DELETE CASCADE,
  question text NOT NULL DEFAULT '',
  options jsonb NOT NULL DEFAULT '[]',
  multiple_choice boolean NOT NULL DEFAULT false,
  anonymous boolean NOT NULL DEFAULT false,
  allow_add_options boolean NOT NULL DEFAULT true,
  created_by uuid REFERENCES public.profiles (id) ON DELETE SET NULL,
  expires_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.poll_votes (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  poll_id uuid NOT NULL REFERENCES public.polls (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  option_index int NOT NULL CHECK (option_index >= 0),
  created_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE (poll_id, user_id, option_index)
);

CREATE TABLE public.device_tokens (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  device_name text NOT NULL,
  token text,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.notifications (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  title text NOT NULL DEFAULT '',
  body text NOT NULL DEFAULT '',
  type text NOT NULL DEFAULT 'task',
  task_id uuid,
  group_id uuid,
  leave_request_id uuid,
  created_at timestamptz NOT NULL DEFAULT now(),
  read_at timestamptz
);

CREATE TABLE public.urgent_alerts (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  target_user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  title text NOT NULL DEFAULT '',
  body text NOT NULL DEFAULT '',
  created_at timestamptz NOT NULL DEFAULT now()
);

-- ---------------------------------------------------------------------------------------------
-- Calls
-- ---------------------------------------------------------------------------------------------
CREATE TABLE public.calls (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  group_id uuid NOT NULL REFERENCES public.groups (id) ON DELETE CASCADE,
  caller_id uuid NOT NULL REFERENCES public.profiles (id),
  channel_name text NOT NULL,
  call_type text NOT NULL DEFAULT 'voice' CHECK (call_type IN ('voice', 'video')),
  status text NOT NULL DEFAULT 'ringing' CHECK (status IN ('ringing', 'active', 'ended', 'missed', 'cancelled', 'declined')),
  started_at timestamptz,
  ended_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.call_participants (
  call_id uuid NOT NULL REFERENCES public.calls (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  status text NOT NULL DEFAULT 'ringing' CHECK (status IN ('ringing', 'joined', 'left', 'declined', 'missed')),
  agora_uid bigint,
  joined_at timestamptz,
  PRIMARY KEY (call_id, user_id)
);

-- ---------------------------------------------------------------------------------------------
-- Tasks
-- ---------------------------------------------------------------------------------------------
CREATE SEQUENCE private.task_code_seq;

CREATE TABLE public.tasks (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  title text NOT NULL DEFAULT '',
  description text,
  status text NOT NULL DEFAULT 'in_progress',
  priority text NOT NULL DEFAULT 'medium',
  created_by uuid REFERENCES public.profiles (id) ON DELETE SET NULL,
  assigned_by uuid,
  assigned_by_ids text[],
  assigned_to uuid,
  assigned_to_ids text[],
  due_date timestamptz,
  completed_at timestamptz,
  pending_action jsonb,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz,
  code text DEFAULT ('CV-' || lpad(nextval('private.task_code_seq')::text, 5, '0')),
  category text
);

CREATE TABLE public.task_checklist (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  title text NOT NULL DEFAULT '',
  description text,
  status text NOT NULL DEFAULT 'in_progress',
  done boolean NOT NULL DEFAULT false,
  sort_order int NOT NULL DEFAULT 0,
  due_date timestamptz,
  assignee_id uuid,
  created_by uuid,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.task_comments (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  user_id uuid NOT NULL CONSTRAINT task_comments_user_id_fkey REFERENCES public.profiles (id),
  content text NOT NULL DEFAULT '',
  created_at timestamptz NOT NULL DEFAULT now(),
  image_url text,
  parent_id uuid REFERENCES public.task_comments (id) ON DELETE CASCADE,
  likes text[] NOT NULL DEFAULT '{}',
  edited boolean NOT NULL DEFAULT false,
  edited_at timestamptz
);

CREATE TABLE public.task_comment_edit_history (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  comment_id uuid NOT NULL REFERENCES public.task_comments (id) ON DELETE CASCADE,
  old_content text,
  edited_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.task_attachments (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  user_id uuid REFERENCES public.profiles (id) ON DELETE SET NULL,
  file_name text NOT NULL DEFAULT '',
  file_size bigint NOT NULL DEFAULT 0,
  mime_type text,
  url text NOT NULL DEFAULT '',
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.task_activity_log (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  user_id uuid CONSTRAINT task_activity_log_user_id_fkey REFERENCES public.profiles (id) ON DELETE SET NULL,
  action text NOT NULL,
  detail text,
  metadata jsonb,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.task_deadline_acks (
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  due_date timestamptz,
  phase text,
  status text NOT NULL DEFAULT 'pending',
  PRIMARY KEY (task_id, user_id)
);

-- When each user last read each task's comments.
CREATE TABLE private.task_comment_reads (
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  last_read_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (task_id, user_id)
);

-- ---------------------------------------------------------------------------------------------
-- Calendar, duty rosters, leave requests
-- ---------------------------------------------------------------------------------------------
CREATE TABLE public.calendar_events (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  title text NOT NULL DEFAULT 'Sự kiện',
  description text,
  location text,
  start_at timestamptz NOT NULL,
  end_at timestamptz NOT NULL,
  all_day boolean NOT NULL DEFAULT false,
  created_by uuid NOT NULL CONSTRAINT calendar_events_created_by_fkey REFERENCES public.profiles (id),
  member_ids text[] NOT NULL DEFAULT '{}',
  repeat_freq text NOT NULL DEFAULT 'none',
  repeat_interval int NOT NULL DEFAULT 1,
  repeat_until timestamptz,
  status text NOT NULL DEFAULT 'active',
  category text NOT NULL DEFAULT 'other',
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.calendar_event_exceptions (
  event_id uuid NOT NULL REFERENCES public.calendar_events (id) ON DELETE CASCADE,
  occurrence_start timestamptz NOT NULL,
  kind text NOT NULL DEFAULT 'skip',
  UNIQUE (event_id, occurrence_start, kind)
);

CREATE TABLE public.duty_rosters (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  title text NOT NULL DEFAULT 'Trực nhật',
  description text,
  location text,
  created_by uuid NOT NULL CONSTRAINT duty_rosters_created_by_fkey REFERENCES public.profiles (id),
  start_date date NOT NULL,
  notify_time time NOT NULL DEFAULT '08:00',
  status text NOT NULL DEFAULT 'active',
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX duty_rosters_one_active ON public.duty_rosters ((true)) WHERE status = 'active';

CREATE TABLE public.duty_roster_weekday_assignments (
  roster_id uuid NOT NULL REFERENCES public.duty_rosters (id) ON DELETE CASCADE,
  weekday int NOT NULL CHECK (weekday BETWEEN 1 AND 6),
  assignee_id uuid NOT NULL CONSTRAINT duty_roster_weekday_assignments_assignee_id_fkey REFERENCES public.profiles (id),
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.duty_roster_overrides (
  roster_id uuid NOT NULL REFERENCES public.duty_rosters (id) ON DELETE CASCADE,
  duty_date date NOT NULL,
  assignee_id uuid CONSTRAINT duty_roster_overrides_assignee_id_fkey REFERENCES public.profiles (id),
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.duty_roster_logs (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  roster_id uuid NOT NULL REFERENCES public.duty_rosters (id) ON DELETE CASCADE,
  duty_date date NOT NULL,
  assignee_id uuid NOT NULL CONSTRAINT duty_roster_logs_assignee_id_fkey REFERENCES public.profiles (id),
  status text NOT NULL DEFAULT 'pending',
  reported_at timestamptz,
  reviewed_at timestamptz,
  review_note text,
  excused boolean NOT NULL DEFAULT false,
  excuse_reason text
);

CREATE TABLE public.duty_report_viewers (
  user_id uuid PRIMARY KEY REFERENCES public.profiles (id) ON DELETE CASCADE,
  active boolean NOT NULL DEFAULT true
);

CREATE TABLE public.leave_approver_pool (
  user_id uuid PRIMARY KEY REFERENCES public.profiles (id) ON DELETE CASCADE,
  sort_order int,
  active boolean NOT NULL DEFAULT true
);

CREATE TABLE public.leave_requests (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  requester_id uuid NOT NULL CONSTRAINT leave_requests_requester_id_fkey REFERENCES public.profiles (id),
  type text NOT NULL,
  start_at timestamptz NOT NULL,
  end_at timestamptz NOT NULL,
  total_days real NOT NULL DEFAULT 0,
  reason text NOT NULL DEFAULT '',
  handover_to uuid CONSTRAINT leave_requests_handover_to_fkey REFERENCES public.profiles (id),
  attachment_url text,
  approver_id uuid NOT NULL CONSTRAINT leave_requests_approver_id_fkey REFERENCES public.profiles (id),
  dm_group_id uuid,
  card_message_id uuid,
  status text NOT NULL DEFAULT 'pending',
  decided_at timestamptz,
  decision_note text,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE public.employee_chat_links (
  user_id uuid PRIMARY KEY REFERENCES public.profiles (id) ON DELETE CASCADE,
  employee_id text,
  created_at timestamptz NOT NULL DEFAULT now()
);

-- ---------------------------------------------------------------------------------------------
-- Storage metadata (files live under DIR/storage/<bucket>/)
-- ---------------------------------------------------------------------------------------------
CREATE TABLE storage.buckets (
  id text PRIMARY KEY,
  public boolean NOT NULL DEFAULT false
);
CREATE TABLE storage.objects (
  bucket_id text NOT NULL REFERENCES storage.buckets (id),
  name text NOT NULL,
  owner uuid,
  content_type text,
  size bigint,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (bucket_id, name)
);
INSERT INTO storage.buckets (id, public) VALUES ('autoupdate', true), ('chat-files', true), ('teamlume-files', true);

-- ---------------------------------------------------------------------------------------------
-- Access helpers (definer rights, so policies can consult membership without recursion)
-- ---------------------------------------------------------------------------------------------
CREATE FUNCTION private.is_member(g uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM public.group_members WHERE group_id = g AND user_id = auth.uid())
$$;

CREATE FUNCTION private.is_group_admin(g uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM public.group_members WHERE group_id = g AND user_id = auth.uid() AND role = 'admin')
$$;

CREATE FUNCTION private.is_admin() RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM public.profiles WHERE id = auth.uid() AND role = 'admin' AND status = 'active')
$$;

CREATE FUNCTION private.group_of_message(m uuid) RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT group_id FROM public.messages WHERE id = m
$$;

CREATE FUNCTION private.group_of_poll(p uuid) RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT m.group_id FROM public.polls p2 JOIN public.messages m ON m.id = p2.message_id WHERE p2.id = p
$$;

CREATE FUNCTION private.group_of_call(c uuid) RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT group_id FROM public.calls WHERE id = c
$$;

CREATE FUNCTION private.in_task(t uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (
    SELECT 1 FROM public.tasks x WHERE x.id = t AND (
      x.created_by = auth.uid() OR x.assigned_by = auth.uid() OR x.assigned_to = auth.uid()
      OR auth.uid()::text = ANY (COALESCE(x.assigned_by_ids, '{}'))
      OR auth.uid()::text = ANY (COALESCE(x.assigned_to_ids, '{}'))
      OR EXISTS (SELECT 1 FROM public.task_checklist c WHERE c.task_id = x.id AND c.assignee_id = auth.uid())))
$$;

-- Whether the caller may post into a group: members only; a reply answers a message of the same
-- room; "bot" groups take replies only, "announcement" groups posts of their admins only, and a
-- direct chat with a locked peer none.
CREATE FUNCTION private.can_post(g uuid, reply_to uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  t text;
BEGIN
  IF auth.uid() IS NULL OR g IS NULL OR NOT private.is_member(g) THEN RETURN false; END IF;
  IF reply_to IS NOT NULL AND NOT EXISTS (SELECT 1 FROM public.messages m WHERE m.id = can_post.reply_to AND m.group_id = g) THEN
    RETURN false;
  END IF;
  SELECT type INTO t FROM public.groups WHERE id = g;
  IF t = 'bot' THEN RETURN reply_to IS NOT NULL; END IF;
  IF t = 'announcement' THEN RETURN private.is_group_admin(g); END IF;
  IF t = 'dm' THEN
    RETURN NOT EXISTS (SELECT 1 FROM public.group_members gm JOIN public.profiles p ON p.id = gm.user_id
                       WHERE gm.group_id = g AND gm.user_id <> auth.uid() AND p.status = 'disabled');
  END IF;
  RETURN true;
END $$;

-- What a client may post: the content types its composer sends, and of the card kinds only those
-- the client itself writes; every other card comes from a server function. A "system" line is a
-- poll notice only: its metadata names a poll of the same room and nothing else.
-- A "reply_comment" names a message of the same room.
CREATE FUNCTION private.client_message_ok(g uuid, content_type text, metadata jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  md jsonb := COALESCE(metadata, '{}');
BEGIN
  IF jsonb_typeof(md) IS DISTINCT FROM 'object' THEN RETURN false; END IF;
  IF content_type IS NULL OR content_type NOT IN ('text', 'html', 'image', 'video', 'file', 'audio', 'poll', 'system') THEN
    RETURN false;
  END IF;
  IF md ? 'reply_comment' AND NOT EXISTS (SELECT 1 FROM public.messages m
                                          WHERE m.id::text = md ->> 'reply_comment' AND m.group_id = g) THEN
    RETURN false;
  END IF;
  IF content_type = 'system' THEN
    RETURN (SELECT array_agg(k) FROM jsonb_object_keys(md) k) = ARRAY['poll_message_id']
       AND EXISTS (SELECT 1 FROM public.messages m JOIN public.polls p ON p.message_id = m.id
                   WHERE m.id::text = md ->> 'poll_message_id' AND m.group_id = g);
  END IF;
  RETURN NOT md ? 'kind'
      OR md ->> 'kind' IN ('sticker', 'buzz', 'subtask_claimed', 'doc_share', 'task_invite');
END $$;

CREATE FUNCTION private.can_remove_member(g uuid, u uuid) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  creator uuid;
BEGIN
  IF u = auth.uid() THEN RETURN true; END IF;
  IF NOT private.is_group_admin(g) THEN RETURN false; END IF;
  IF EXISTS (SELECT 1 FROM public.profiles WHERE id = u AND role = 'bot') THEN RETURN false; END IF;
  SELECT created_by INTO creator FROM public.groups WHERE id = g;
  RETURN u IS DISTINCT FROM creator OR auth.uid() = creator;
END $$;

-- Used by the gateway before each request of a signed-in user: the session must still exist
-- (not signed out) and the account must not be locked.
CREATE FUNCTION private.session_active(u uuid, s text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM public.profiles p WHERE p.id = u AND p.status = 'active')
     AND (s IS NULL OR EXISTS (SELECT 1 FROM auth.sessions WHERE id::text = s AND user_id = u))
$$;

-- Media credentials: only for a call the caller takes part in, in a group the caller still belongs to.
CREATE FUNCTION private.can_join_call_channel(ch text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT auth.uid() IS NOT NULL
     AND EXISTS (SELECT 1 FROM public.calls c WHERE c.channel_name = ch
                 AND private.is_member(c.group_id)
                 AND EXISTS (SELECT 1 FROM public.call_participants p WHERE p.call_id = c.id AND p.user_id = auth.uid()))
$$;


-- ---------------------------------------------------------------------------------------------
-- Triggers the client relies on
-- ---------------------------------------------------------------------------------------------
CREATE FUNCTION private.reaction_group() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  NEW.group_id := (SELECT group_id FROM public.messages WHERE id = NEW.message_id);
  RETURN NEW;
END $$;
CREATE TRIGGER reaction_group BEFORE INSERT OR UPDATE ON public.message_reactions
  FOR EACH ROW EXECUTE FUNCTION private.reaction_group();

-- Keeps the earlier text of every edited message, and lets a non-sender change only "pinned".
CREATE FUNCTION private.messages_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
BEGIN
  IF current_user = 'authenticated' AND OLD.sender_id IS DISTINCT FROM auth.uid() THEN
    IF NEW.content IS DISTINCT FROM OLD.content OR NEW.content_type IS DISTINCT FROM OLD.content_type
       OR NEW.edited IS DISTINCT FROM OLD.edited OR NEW.edited_at IS DISTINCT FROM OLD.edited_at
       OR NEW.recalled IS DISTINCT FROM OLD.recalled THEN
      RAISE EXCEPTION 'only the sender may change this message' USING ERRCODE = '42501';
    END IF;
  END IF;
  -- An edit never turns a message into a system line or a poll, nor back.
  IF current_user = 'authenticated' AND NEW.content_type IS DISTINCT FROM OLD.content_type
     AND (NEW.content_type IN ('system', 'poll') OR OLD.content_type IN ('system', 'poll')
          OR NOT private.client_message_ok(NEW.group_id, NEW.content_type, NEW.metadata)) THEN
    RAISE EXCEPTION 'this content type cannot be changed' USING ERRCODE = '42501';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER messages_guard BEFORE UPDATE ON public.messages
  FOR EACH ROW EXECUTE FUNCTION private.messages_guard();

CREATE FUNCTION private.messages_history() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  INSERT INTO public.message_edit_history (message_id, old_content) VALUES (OLD.id, OLD.content);
  RETURN NULL;
END $$;
CREATE TRIGGER messages_history AFTER UPDATE OF content ON public.messages
  FOR EACH ROW WHEN (NEW.content IS DISTINCT FROM OLD.content) EXECUTE FUNCTION private.messages_history();

-- A comment keeps its author, task and time; only its author edits the text.
CREATE FUNCTION private.comment_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
BEGIN
  IF current_user = 'authenticated' AND (NEW.user_id IS DISTINCT FROM OLD.user_id OR NEW.task_id IS DISTINCT FROM OLD.task_id
                                         OR NEW.created_at IS DISTINCT FROM OLD.created_at) THEN
    RAISE EXCEPTION 'a comment keeps its author, task and time' USING ERRCODE = '42501';
  END IF;
  IF current_user = 'authenticated' AND OLD.user_id IS DISTINCT FROM auth.uid()
     AND (NEW.content IS DISTINCT FROM OLD.content OR NEW.edited IS DISTINCT FROM OLD.edited) THEN
    RAISE EXCEPTION 'only the author may edit this comment' USING ERRCODE = '42501';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER comment_guard BEFORE UPDATE ON public.task_comments
  FOR EACH ROW EXECUTE FUNCTION private.comment_guard();

CREATE FUNCTION private.comment_history() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  INSERT INTO public.task_comment_edit_history (comment_id, old_content) VALUES (OLD.id, OLD.content);
  RETURN NULL;
END $$;
CREATE TRIGGER comment_history AFTER UPDATE OF content ON public.task_comments
  FOR EACH ROW WHEN (NEW.content IS DISTINCT FROM OLD.content) EXECUTE FUNCTION private.comment_history();

-- A task keeps its creator, code and creation time.
CREATE FUNCTION private.tasks_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
BEGIN
  IF current_user = 'authenticated' AND (NEW.created_by IS DISTINCT FROM OLD.created_by OR NEW.code IS DISTINCT FROM OLD.code
                                         OR NEW.created_at IS DISTINCT FROM OLD.created_at) THEN
    RAISE EXCEPTION 'a task keeps its creator' USING ERRCODE = '42501';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tasks_guard BEFORE UPDATE ON public.tasks
  FOR EACH ROW EXECUTE FUNCTION private.tasks_guard();

-- A subtask is created by its inserter and stays with its task and creator.
CREATE FUNCTION private.task_checklist_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
BEGIN
  IF current_user = 'authenticated' THEN
    IF TG_OP = 'INSERT' AND NEW.created_by IS DISTINCT FROM auth.uid() AND NEW.created_by IS NOT NULL THEN
      RAISE EXCEPTION 'subtasks are created as oneself' USING ERRCODE = '42501';
    END IF;
    IF TG_OP = 'UPDATE' AND (NEW.created_by IS DISTINCT FROM OLD.created_by OR NEW.task_id IS DISTINCT FROM OLD.task_id) THEN
      RAISE EXCEPTION 'a subtask keeps its task and creator' USING ERRCODE = '42501';
    END IF;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER task_checklist_guard BEFORE INSERT OR UPDATE ON public.task_checklist
  FOR EACH ROW EXECUTE FUNCTION private.task_checklist_guard();

-- Users change only their own user name and avatar; only administrators change roles, never their own.
CREATE FUNCTION private.profiles_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
BEGIN
  IF current_user = 'authenticated' THEN
    IF (NEW.username IS DISTINCT FROM OLD.username OR NEW.avatar_url IS DISTINCT FROM OLD.avatar_url)
       AND OLD.id IS DISTINCT FROM auth.uid() THEN
      RAISE EXCEPTION 'users change only their own profile' USING ERRCODE = '42501';
    END IF;
    IF NEW.role IS DISTINCT FROM OLD.role THEN
      IF NOT private.is_admin() OR OLD.id = auth.uid() OR OLD.role = 'bot' OR NEW.role NOT IN ('admin', 'member') THEN
        RAISE EXCEPTION 'only administrators change roles' USING ERRCODE = '42501';
      END IF;
    END IF;
  END IF;
  NEW.updated_at := now();
  RETURN NEW;
END $$;
CREATE TRIGGER profiles_guard BEFORE UPDATE ON public.profiles
  FOR EACH ROW EXECUTE FUNCTION private.profiles_guard();

-- Own member row: mute, pin and tag only. Another member's row: mute by a group admin or an
-- administrator (not in "dm" or "topic"); promotion by a group admin; demotion by the creator,
-- never of the creator; never a bot's role.
CREATE FUNCTION private.group_members_guard() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  g public.groups;
BEGIN
  IF current_user <> 'authenticated' THEN RETURN NEW; END IF;
  IF NEW.group_id IS DISTINCT FROM OLD.group_id OR NEW.user_id IS DISTINCT FROM OLD.user_id
     OR NEW.last_read_at IS DISTINCT FROM OLD.last_read_at OR NEW.created_at IS DISTINCT FROM OLD.created_at THEN
    RAISE EXCEPTION 'these member columns are not writable' USING ERRCODE = '42501';
  END IF;
  SELECT * INTO g FROM public.groups WHERE id = OLD.group_id;
  IF OLD.user_id = auth.uid() THEN
    IF NEW.role IS DISTINCT FROM OLD.role THEN
      RAISE EXCEPTION 'members do not change their own role' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
  END IF;
  IF NEW.pinned IS DISTINCT FROM OLD.pinned OR NEW.pinned_at IS DISTINCT FROM OLD.pinned_at
     OR NEW.tag_id IS DISTINCT FROM OLD.tag_id THEN
    RAISE EXCEPTION 'pin and tag belong to the member' USING ERRCODE = '42501';
  END IF;
  IF (NEW.muted IS DISTINCT FROM OLD.muted OR NEW.muted_until IS DISTINCT FROM OLD.muted_until)
     AND (NOT (private.is_group_admin(OLD.group_id) OR private.is_admin()) OR g.type IN ('dm', 'topic')) THEN
    RAISE EXCEPTION 'only group managers mute members' USING ERRCODE = '42501';
  END IF;
  IF NEW.role IS DISTINCT FROM OLD.role THEN
    IF EXISTS (SELECT 1 FROM public.profiles WHERE id = OLD.user_id AND role = 'bot') THEN
      RAISE EXCEPTION 'a bot has no member role to change' USING ERRCODE = '42501';
    END IF;
    IF NEW.role = 'admin' AND NOT private.is_group_admin(OLD.group_id) THEN
      RAISE EXCEPTION 'only group admins promote' USING ERRCODE = '42501';
    END IF;
    IF NEW.role = 'member' AND (auth.uid() IS DISTINCT FROM g.created_by OR OLD.user_id = g.created_by) THEN
      RAISE EXCEPTION 'only the creator demotes' USING ERRCODE = '42501';
    END IF;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER group_members_guard BEFORE UPDATE ON public.group_members
  FOR EACH ROW EXECUTE FUNCTION private.group_members_guard();

-- The media channel of a call is named by the server, never by the caller, and belongs to that
-- call alone; the client reads the stored row back.
CREATE UNIQUE INDEX calls_channel_name_key ON public.calls (channel_name);
CREATE FUNCTION private.call_channel() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  LOOP
    NEW.channel_name := 'call_' || floor(extract(epoch FROM clock_timestamp()) * 1000)::bigint || '_'
                        || floor(random() * 16777215)::int;
    EXIT WHEN NOT EXISTS (SELECT 1 FROM public.calls WHERE channel_name = NEW.channel_name);
  END LOOP;
  RETURN NEW;
END $$;
CREATE TRIGGER call_channel BEFORE INSERT ON public.calls FOR EACH ROW EXECUTE FUNCTION private.call_channel();

-- Rings every other member when a call starts; the caller counts as joined.
CREATE FUNCTION private.call_ring() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  INSERT INTO public.call_participants (call_id, user_id, status, agora_uid, joined_at)
  SELECT NEW.id, gm.user_id,
         CASE WHEN gm.user_id = NEW.caller_id THEN 'joined' ELSE 'ringing' END,
         1 + floor(random() * 2000000000)::bigint,
         CASE WHEN gm.user_id = NEW.caller_id THEN now() END
  FROM public.group_members gm
  JOIN public.profiles p ON p.id = gm.user_id
  WHERE gm.group_id = NEW.group_id AND p.role <> 'bot';
  RETURN NEW;
END $$;
CREATE TRIGGER call_ring AFTER INSERT ON public.calls FOR EACH ROW EXECUTE FUNCTION private.call_ring();

-- Posts the call log card into the room once the call reaches a final state.
CREATE FUNCTION private.call_card() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NEW.status IN ('ended', 'missed', 'cancelled', 'declined') AND OLD.status IN ('ringing', 'active') THEN
    INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata)
    VALUES (NEW.group_id, NEW.caller_id,
            CASE WHEN NEW.call_type = 'video' THEN 'Cuộc gọi video' ELSE 'Cuộc gọi thoại' END, 'system',
            jsonb_strip_nulls(jsonb_build_object(
              'kind', 'call', 'call_type', NEW.call_type, 'status', NEW.status,
              'duration', CASE WHEN NEW.started_at IS NOT NULL
                               THEN GREATEST(0, floor(extract(epoch FROM COALESCE(NEW.ended_at, now()) - NEW.started_at)))::int
                               ELSE 0 END,
              'started_at', NEW.started_at)));
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER call_card AFTER UPDATE ON public.calls FOR EACH ROW EXECUTE FUNCTION private.call_card();

-- Task delete takes its subtasks, comments and attachments (foreign keys cascade); the code is kept.

-- ---------------------------------------------------------------------------------------------
-- Change log for the realtime service (rows carry the whole old row, as with REPLICA IDENTITY FULL)
-- ---------------------------------------------------------------------------------------------
CREATE TABLE private.changes (
  id bigserial PRIMARY KEY,
  tbl text NOT NULL,
  op text NOT NULL,
  rec jsonb,
  old jsonb,
  created_at timestamptz NOT NULL DEFAULT now()
);

CREATE FUNCTION private.capture_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  INSERT INTO private.changes (tbl, op, rec, old)
  VALUES (TG_TABLE_NAME, TG_OP,
          CASE WHEN TG_OP = 'DELETE' THEN NULL ELSE to_jsonb(NEW) END,
          CASE WHEN TG_OP = 'INSERT' THEN NULL ELSE to_jsonb(OLD) END);
  PERFORM pg_notify('tl_changes', '');
  RETURN NULL;
END $$;

DO $$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['messages', 'message_reactions', 'group_members', 'groups', 'polls', 'poll_votes',
                           'notifications', 'chat_tags', 'urgent_alerts', 'calls', 'call_participants', 'tasks',
                           'task_checklist', 'task_comments', 'task_attachments', 'task_activity_log', 'profiles',
                           'calendar_events', 'leave_requests', 'duty_roster_logs']
  LOOP
    EXECUTE format('CREATE TRIGGER capture_change AFTER INSERT OR UPDATE OR DELETE ON public.%I '
                   'FOR EACH ROW EXECUTE FUNCTION private.capture_change()', t);
    EXECUTE format('ALTER TABLE public.%I REPLICA IDENTITY FULL', t);
  END LOOP;
END $$;

-- Task detail: deadline acknowledgements reach the other members' detail pages live.
CREATE TRIGGER capture_change AFTER INSERT OR UPDATE OR DELETE ON public.task_deadline_acks
  FOR EACH ROW EXECUTE FUNCTION private.capture_change();
ALTER TABLE public.task_deadline_acks REPLICA IDENTITY FULL;

-- A session that ends (sign-out, lock, removal) tells the realtime service, which closes the
-- channels opened with it.
CREATE FUNCTION private.capture_session_end() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  INSERT INTO private.changes (tbl, op, old)
  VALUES ('auth.sessions', 'DELETE', jsonb_build_object('id', OLD.id, 'user_id', OLD.user_id));
  PERFORM pg_notify('tl_changes', '');
  RETURN NULL;
END $$;
CREATE TRIGGER capture_session_end AFTER DELETE ON auth.sessions
  FOR EACH ROW EXECUTE FUNCTION private.capture_session_end();

-- Whether the calling user may read a changed row (the realtime service asks before delivering).
CREATE FUNCTION private.can_see(tbl text, r jsonb) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
BEGIN
  IF me IS NULL THEN RETURN false; END IF;
  CASE tbl
    WHEN 'messages', 'message_reactions' THEN RETURN private.is_member((r ->> 'group_id')::uuid);
    WHEN 'group_members' THEN
      RETURN (r ->> 'user_id')::uuid = me OR private.is_member((r ->> 'group_id')::uuid);
    WHEN 'groups' THEN RETURN private.is_member((r ->> 'id')::uuid);
    WHEN 'polls' THEN RETURN private.is_member(private.group_of_message((r ->> 'message_id')::uuid));
    WHEN 'poll_votes' THEN RETURN private.is_member(private.group_of_poll((r ->> 'poll_id')::uuid));
    WHEN 'notifications', 'chat_tags' THEN RETURN (r ->> 'user_id')::uuid = me;
    WHEN 'urgent_alerts' THEN RETURN (r ->> 'target_user_id')::uuid = me;
    WHEN 'calls' THEN RETURN private.is_member((r ->> 'group_id')::uuid);
    WHEN 'call_participants' THEN RETURN private.is_member(private.group_of_call((r ->> 'call_id')::uuid));
    WHEN 'tasks' THEN
      RETURN (r ->> 'created_by')::uuid = me OR (r ->> 'assigned_by')::uuid = me OR (r ->> 'assigned_to')::uuid = me
          OR COALESCE(r -> 'assigned_by_ids', '[]') ? me::text OR COALESCE(r -> 'assigned_to_ids', '[]') ? me::text
          OR private.in_task((r ->> 'id')::uuid);
    WHEN 'task_checklist', 'task_comments', 'task_attachments', 'task_activity_log', 'task_deadline_acks' THEN
      RETURN private.in_task((r ->> 'task_id')::uuid) OR (r ->> 'assignee_id')::uuid = me;
    WHEN 'profiles' THEN RETURN true;
    WHEN 'calendar_events' THEN
      RETURN (r ->> 'created_by')::uuid = me OR COALESCE(r -> 'member_ids', '[]') ? me::text;
    WHEN 'leave_requests' THEN
      RETURN (r ->> 'requester_id')::uuid = me OR (r ->> 'approver_id')::uuid = me
          OR (r ->> 'handover_to')::uuid = me OR private.is_admin()
          OR EXISTS (SELECT 1 FROM public.leave_approver_pool b JOIN public.profiles p ON p.id = b.user_id
                     WHERE b.user_id = me AND b.active AND p.status = 'active');
    WHEN 'duty_roster_logs' THEN RETURN true;
    ELSE RETURN false;
  END CASE;
END $$;

-- ---------------------------------------------------------------------------------------------
-- Row-level security
-- ---------------------------------------------------------------------------------------------
DO $$
DECLARE
  t text;
BEGIN
  FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = 'public' LOOP
    EXECUTE format('ALTER TABLE public.%I ENABLE ROW LEVEL SECURITY', t);
    EXECUTE format('GRANT ALL ON public.%I TO service_role', t);
  END LOOP;
END $$;
GRANT USAGE ON SEQUENCE private.task_code_seq TO authenticated, service_role;

-- profiles: every signed-in user reads all; own user name and avatar; roles by administrators.
GRANT SELECT ON public.profiles TO authenticated;
GRANT UPDATE (username, avatar_url, role) ON public.profiles TO authenticated;
CREATE POLICY profiles_read ON public.profiles FOR SELECT TO authenticated USING (true);
CREATE POLICY profiles_update ON public.profiles FOR UPDATE TO authenticated
  USING (id = auth.uid() OR private.is_admin()) WITH CHECK (id = auth.uid() OR private.is_admin());

GRANT SELECT ON public.employee_departments TO authenticated;
CREATE POLICY employee_departments_read ON public.employee_departments FOR SELECT TO authenticated USING (true);

-- groups: members read; changes only through functions.
GRANT SELECT ON public.groups TO authenticated;
CREATE POLICY groups_read ON public.groups FOR SELECT TO authenticated USING (private.is_member(id));

GRANT SELECT, DELETE ON public.group_members TO authenticated;
GRANT UPDATE (muted, muted_until, pinned, pinned_at, tag_id, role) ON public.group_members TO authenticated;
CREATE POLICY group_members_read ON public.group_members FOR SELECT TO authenticated
  USING (user_id = auth.uid() OR private.is_member(group_id));
CREATE POLICY group_members_update ON public.group_members FOR UPDATE TO authenticated
  USING (private.is_member(group_id)) WITH CHECK (private.is_member(group_id));
CREATE POLICY group_members_delete ON public.group_members FOR DELETE TO authenticated
  USING (private.can_remove_member(group_id, user_id));

-- messages: members read; members post as themselves; senders edit, recall and delete; members pin.
GRANT SELECT, DELETE ON public.messages TO authenticated;
GRANT INSERT (group_id, sender_id, content, content_type, metadata, reply_to) ON public.messages TO authenticated;
GRANT UPDATE (content, content_type, edited, edited_at, recalled, pinned) ON public.messages TO authenticated;
CREATE POLICY messages_read ON public.messages FOR SELECT TO authenticated USING (private.is_member(group_id));
CREATE POLICY messages_insert ON public.messages FOR INSERT TO authenticated
  WITH CHECK (sender_id = auth.uid() AND private.can_post(group_id, reply_to)
              AND private.client_message_ok(group_id, content_type, metadata));
CREATE POLICY messages_update ON public.messages FOR UPDATE TO authenticated
  USING (private.is_member(group_id)) WITH CHECK (private.is_member(group_id));
CREATE POLICY messages_delete ON public.messages FOR DELETE TO authenticated USING (sender_id = auth.uid());

GRANT SELECT, DELETE ON public.message_reactions TO authenticated;
GRANT INSERT (message_id, user_id, emoji) ON public.message_reactions TO authenticated;
GRANT UPDATE (emoji) ON public.message_reactions TO authenticated;
CREATE POLICY reactions_read ON public.message_reactions FOR SELECT TO authenticated USING (private.is_member(group_id));
CREATE POLICY reactions_insert ON public.message_reactions FOR INSERT TO authenticated
  WITH CHECK (user_id = auth.uid() AND private.is_member(private.group_of_message(message_id)));
CREATE POLICY reactions_update ON public.message_reactions FOR UPDATE TO authenticated
  USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
CREATE POLICY reactions_delete ON public.message_reactions FOR DELETE TO authenticated USING (user_id = auth.uid());

GRANT SELECT ON public.message_edit_history TO authenticated;
CREATE POLICY edit_history_read ON public.message_edit_history FOR SELECT TO authenticated
  USING (private.is_member(private.group_of_message(message_id)));

GRANT SELECT ON public.polls TO authenticated;
GRANT INSERT (message_id, question, options, multiple_choice, anonymous, allow_add_options, created_by, expires_at)
  ON public.polls TO authenticated;
GRANT UPDATE (question, options, multiple_choice, anonymous, allow_add_options, expires_at) ON public.polls TO authenticated;
CREATE POLICY polls_read ON public.polls FOR SELECT TO authenticated
  USING (private.is_member(private.group_of_message(message_id)));
CREATE POLICY polls_insert ON public.polls FOR INSERT TO authenticated
  WITH CHECK (created_by = auth.uid()
              AND EXISTS (SELECT 1 FROM public.messages m WHERE m.id = message_id AND m.sender_id = auth.uid()));
CREATE POLICY polls_update ON public.polls FOR UPDATE TO authenticated
  USING (created_by = auth.uid()) WITH CHECK (created_by = auth.uid());

GRANT SELECT, DELETE ON public.poll_votes TO authenticated;
GRANT INSERT (poll_id, user_id, option_index) ON public.poll_votes TO authenticated;
CREATE POLICY poll_votes_read ON public.poll_votes FOR SELECT TO authenticated
  USING (private.is_member(private.group_of_poll(poll_id)));
CREATE POLICY poll_votes_insert ON public.poll_votes FOR INSERT TO authenticated
  WITH CHECK (user_id = auth.uid() AND private.is_member(private.group_of_poll(poll_id))
              AND EXISTS (SELECT 1 FROM public.polls p WHERE p.id = poll_id
                          AND (p.expires_at IS NULL OR p.expires_at > now())));
CREATE POLICY poll_votes_delete ON public.poll_votes FOR DELETE TO authenticated
  USING (user_id = auth.uid() OR EXISTS (SELECT 1 FROM public.polls p WHERE p.id = poll_id AND p.created_by = auth.uid()));

GRANT SELECT, INSERT, UPDATE, DELETE ON public.chat_tags TO authenticated;
CREATE POLICY chat_tags_own ON public.chat_tags FOR ALL TO authenticated
  USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());

GRANT SELECT, DELETE ON public.device_tokens TO authenticated;
CREATE POLICY device_tokens_own ON public.device_tokens FOR ALL TO authenticated USING (user_id = auth.uid());

GRANT SELECT ON public.notifications TO authenticated;
GRANT UPDATE (read_at) ON public.notifications TO authenticated;
CREATE POLICY notifications_own ON public.notifications FOR SELECT TO authenticated USING (user_id = auth.uid());
CREATE POLICY notifications_read_at ON public.notifications FOR UPDATE TO authenticated
  USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());

GRANT SELECT ON public.urgent_alerts TO authenticated;
CREATE POLICY urgent_alerts_own ON public.urgent_alerts FOR SELECT TO authenticated USING (target_user_id = auth.uid());

GRANT SELECT ON public.calls TO authenticated;
GRANT INSERT (group_id, caller_id, channel_name, call_type, status) ON public.calls TO authenticated;
GRANT UPDATE (status, started_at, ended_at) ON public.calls TO authenticated;
CREATE POLICY calls_read ON public.calls FOR SELECT TO authenticated USING (private.is_member(group_id));
CREATE POLICY calls_insert ON public.calls FOR INSERT TO authenticated
  WITH CHECK (caller_id = auth.uid() AND private.is_member(group_id) AND status = 'ringing');
CREATE POLICY calls_update ON public.calls FOR UPDATE TO authenticated
  USING (private.is_member(group_id)) WITH CHECK (private.is_member(group_id));

GRANT SELECT ON public.call_participants TO authenticated;
GRANT UPDATE (status, joined_at) ON public.call_participants TO authenticated;
CREATE POLICY call_participants_read ON public.call_participants FOR SELECT TO authenticated
  USING (private.is_member(private.group_of_call(call_id)));
CREATE POLICY call_participants_update ON public.call_participants FOR UPDATE TO authenticated
  USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());

-- Tasks: rows involving the caller; the task screens decide the finer rights.
GRANT SELECT, INSERT, UPDATE, DELETE ON public.tasks TO authenticated;
CREATE POLICY tasks_read ON public.tasks FOR SELECT TO authenticated USING (private.in_task(id) OR created_by = auth.uid());
CREATE POLICY tasks_insert ON public.tasks FOR INSERT TO authenticated WITH CHECK (created_by = auth.uid());
CREATE POLICY tasks_update ON public.tasks FOR UPDATE TO authenticated USING (private.in_task(id));
CREATE POLICY tasks_delete ON public.tasks FOR DELETE TO authenticated
  USING (created_by = auth.uid() OR assigned_by = auth.uid() OR auth.uid()::text = ANY (COALESCE(assigned_by_ids, '{}')));

GRANT SELECT, INSERT, UPDATE, DELETE ON public.task_checklist TO authenticated;
CREATE POLICY task_checklist_all ON public.task_checklist FOR ALL TO authenticated
  USING (private.in_task(task_id)) WITH CHECK (private.in_task(task_id));

GRANT SELECT, INSERT, UPDATE, DELETE ON public.task_comments TO authenticated;
CREATE POLICY task_comments_read ON public.task_comments FOR SELECT TO authenticated USING (private.in_task(task_id));
CREATE POLICY task_comments_insert ON public.task_comments FOR INSERT TO authenticated
  WITH CHECK (user_id = auth.uid() AND private.in_task(task_id));
CREATE POLICY task_comments_update ON public.task_comments FOR UPDATE TO authenticated USING (private.in_task(task_id));
CREATE POLICY task_comments_delete ON public.task_comments FOR DELETE TO authenticated USING (user_id = auth.uid());

GRANT SELECT ON public.task_comment_edit_history TO authenticated;
CREATE POLICY task_comment_history_read ON public.task_comment_edit_history FOR SELECT TO authenticated
  USING (EXISTS (SELECT 1 FROM public.task_comments c WHERE c.id = comment_id));

GRANT SELECT, INSERT, DELETE ON public.task_attachments TO authenticated;
CREATE POLICY task_attachments_read ON public.task_attachments FOR SELECT TO authenticated USING (private.in_task(task_id));
CREATE POLICY task_attachments_insert ON public.task_attachments FOR INSERT TO authenticated
  WITH CHECK (user_id = auth.uid() AND private.in_task(task_id));
CREATE POLICY task_attachments_delete ON public.task_attachments FOR DELETE TO authenticated USING (user_id = auth.uid());

GRANT SELECT, INSERT ON public.task_activity_log TO authenticated;
CREATE POLICY task_activity_read ON public.task_activity_log FOR SELECT TO authenticated USING (private.in_task(task_id));
CREATE POLICY task_activity_insert ON public.task_activity_log FOR INSERT TO authenticated
  WITH CHECK (user_id = auth.uid() AND private.in_task(task_id));

GRANT SELECT ON public.task_deadline_acks TO authenticated;
CREATE POLICY task_deadline_acks_read ON public.task_deadline_acks FOR SELECT TO authenticated USING (private.in_task(task_id));

GRANT SELECT ON public.calendar_events TO authenticated;
CREATE POLICY calendar_events_read ON public.calendar_events FOR SELECT TO authenticated
  USING (created_by = auth.uid() OR auth.uid()::text = ANY (member_ids));
GRANT SELECT ON public.calendar_event_exceptions TO authenticated;
CREATE POLICY calendar_exceptions_read ON public.calendar_event_exceptions FOR SELECT TO authenticated
  USING (EXISTS (SELECT 1 FROM public.calendar_events e WHERE e.id = event_id));

GRANT SELECT ON public.duty_rosters, public.duty_roster_weekday_assignments, public.duty_roster_overrides,
  public.duty_roster_logs, public.duty_report_viewers, public.leave_approver_pool, public.employee_chat_links TO authenticated;
CREATE POLICY duty_rosters_read ON public.duty_rosters FOR SELECT TO authenticated USING (true);
CREATE POLICY duty_assignments_read ON public.duty_roster_weekday_assignments FOR SELECT TO authenticated USING (true);
CREATE POLICY duty_overrides_read ON public.duty_roster_overrides FOR SELECT TO authenticated USING (true);
CREATE POLICY duty_logs_read ON public.duty_roster_logs FOR SELECT TO authenticated USING (true);
CREATE POLICY duty_viewers_read ON public.duty_report_viewers FOR SELECT TO authenticated USING (true);
CREATE POLICY leave_pool_read ON public.leave_approver_pool FOR SELECT TO authenticated USING (true);
CREATE POLICY chat_links_read ON public.employee_chat_links FOR SELECT TO authenticated USING (true);

GRANT SELECT ON public.leave_requests TO authenticated;
-- The board (active approver pool members) reads every request; the list's "Đơn khác" relies on it.
CREATE POLICY leave_requests_read ON public.leave_requests FOR SELECT TO authenticated
  USING (requester_id = auth.uid() OR approver_id = auth.uid() OR handover_to = auth.uid() OR private.is_admin()
         OR EXISTS (SELECT 1 FROM public.leave_approver_pool b JOIN public.profiles p ON p.id = b.user_id
                    WHERE b.user_id = auth.uid() AND b.active AND p.status = 'active'));

-- ---------------------------------------------------------------------------------------------
-- Remote procedures
-- ---------------------------------------------------------------------------------------------

-- Resolves a user name to its sign-in e-mail; callable before signing in.
CREATE FUNCTION public.email_for_username(p_username text) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT u.email FROM public.profiles p JOIN auth.users u ON u.id = p.id
  WHERE lower(p.username) = lower(btrim(p_username)) LIMIT 1
$$;

CREATE FUNCTION public.touch_last_seen() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$
  UPDATE public.profiles SET last_seen_at = now() WHERE id = auth.uid()
$$;

-- Reminder jobs: every client in the foreground calls these every few minutes; the card
-- posting they drive belongs to the task and calendar backends and is idempotent by design.
CREATE FUNCTION public.run_deadline_reminders() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$ SELECT $$;
CREATE FUNCTION public.run_event_reminders() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$ SELECT $$;

CREATE FUNCTION public.admin_set_user_locked(p_user_id uuid, p_locked boolean) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_admin() THEN RETURN jsonb_build_object('code', 'not_admin'); END IF;
  IF p_user_id = auth.uid() THEN RETURN jsonb_build_object('code', 'self'); END IF;
  UPDATE public.profiles SET status = CASE WHEN p_locked THEN 'disabled' ELSE 'active' END WHERE id = p_user_id;
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF p_locked THEN
    -- Signed out everywhere, and no more notifications.
    DELETE FROM auth.sessions WHERE user_id = p_user_id;
    DELETE FROM public.device_tokens WHERE user_id = p_user_id;
  END IF;
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- Fails with 23503 while other rows still refer to the account.
CREATE FUNCTION public.admin_delete_user(p_user_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_admin() THEN
    RAISE EXCEPTION 'only administrators delete accounts' USING ERRCODE = '42501';
  END IF;
  IF p_user_id = auth.uid() THEN
    RAISE EXCEPTION 'administrators do not delete themselves here' USING ERRCODE = '42501';
  END IF;
  DELETE FROM auth.users WHERE id = p_user_id;
END $$;

-- One row per group of the caller: the last message visible to them, their unread count,
-- the current topic post and who has read the last message.
CREATE FUNCTION public.get_groups_preview()
RETURNS TABLE (group_id uuid, last_message_id uuid, last_message_content text, last_message_content_type text,
               last_message_at timestamptz, last_message_sender text, last_message_sender_id uuid,
               last_message_recalled boolean, last_message_metadata jsonb, unread_count int,
               topic_id uuid, topic_content text, topic_content_type text, topic_sender text,
               topic_sender_id uuid, topic_recalled boolean, topic_metadata jsonb, seen_by uuid[])
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT gm.group_id, lm.id, lm.content, lm.content_type, lm.created_at, lp.display_name, lm.sender_id,
         lm.recalled, lm.metadata,
         (SELECT count(*)::int FROM public.messages m
          WHERE m.group_id = gm.group_id AND m.sender_id <> auth.uid() AND NOT (auth.uid() = ANY (m.hidden_for))
            AND m.created_at > COALESCE(gm.last_read_at, '-infinity')),
         tm.id, tm.content, tm.content_type, tp.display_name, tm.sender_id, tm.recalled, tm.metadata,
         COALESCE((SELECT array_agg(o.user_id) FROM public.group_members o
                   WHERE o.group_id = gm.group_id AND o.user_id <> auth.uid() AND lm.id IS NOT NULL
                     AND o.last_read_at >= lm.created_at), '{}')
  FROM public.group_members gm
  JOIN public.groups g ON g.id = gm.group_id
  LEFT JOIN LATERAL (SELECT * FROM public.messages m
                     WHERE m.group_id = gm.group_id AND NOT (auth.uid() = ANY (m.hidden_for))
                     ORDER BY m.created_at DESC LIMIT 1) lm ON true
  LEFT JOIN public.profiles lp ON lp.id = lm.sender_id
  LEFT JOIN LATERAL (SELECT * FROM public.messages m
                     WHERE g.type = 'topic' AND m.group_id = gm.group_id AND m.reply_to IS NULL
                       AND m.content_type <> 'system'
                     ORDER BY m.created_at DESC LIMIT 1) tm ON true
  LEFT JOIN public.profiles tp ON tp.id = tm.sender_id
  WHERE gm.user_id = auth.uid()
$$;

CREATE FUNCTION public.mark_group_read(p_group_id uuid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$
  UPDATE public.group_members SET last_read_at = now() WHERE group_id = p_group_id AND user_id = auth.uid()
$$;

-- Hides a message for the caller only.
CREATE FUNCTION public.hide_message_for_user(p_message_id uuid, p_user_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF p_user_id IS DISTINCT FROM auth.uid() THEN
    RAISE EXCEPTION 'messages are hidden only for oneself' USING ERRCODE = '42501';
  END IF;
  UPDATE public.messages SET hidden_for = array_append(hidden_for, p_user_id)
  WHERE id = p_message_id AND private.is_member(group_id) AND NOT (p_user_id = ANY (hidden_for));
END $$;

-- Accent-insensitive search over the caller's rooms (row-level security limits the rows), newest first.
CREATE FUNCTION public.search_messages(q text, in_group uuid DEFAULT NULL, limit_n int DEFAULT 40)
RETURNS SETOF public.messages
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT m.* FROM public.messages m
  WHERE length(btrim(q)) >= 2
    AND (in_group IS NULL OR m.group_id = in_group)
    AND NOT m.recalled AND NOT (auth.uid() = ANY (m.hidden_for))
    AND m.content_type IN ('text', 'html', 'file')
    AND unaccent(lower(m.content)) LIKE
        '%' || replace(replace(replace(unaccent(lower(btrim(q))), '\', '\\'), '%', '\%'), '_', '\_') || '%'
  ORDER BY m.created_at DESC
  LIMIT LEAST(GREATEST(COALESCE(limit_n, 40), 1), 500)
$$;

CREATE FUNCTION public.poll_add_option(p_poll_id uuid, p_text text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  p public.polls;
  t text := btrim(p_text);
BEGIN
  SELECT * INTO p FROM public.polls WHERE id = p_poll_id FOR UPDATE;
  IF NOT FOUND OR NOT private.is_member(private.group_of_message(p.message_id)) THEN
    RAISE EXCEPTION 'poll not found' USING ERRCODE = 'P0002';
  END IF;
  IF t = '' OR length(t) > 200 THEN RAISE EXCEPTION 'option text required' USING ERRCODE = '22023'; END IF;
  IF NOT p.allow_add_options OR (p.expires_at IS NOT NULL AND p.expires_at <= now()) THEN
    RAISE EXCEPTION 'poll closed' USING ERRCODE = 'P0001';
  END IF;
  IF jsonb_array_length(p.options) >= 12 THEN RAISE EXCEPTION 'poll full' USING ERRCODE = 'P0001'; END IF;
  IF EXISTS (SELECT 1 FROM jsonb_array_elements(p.options) o
             WHERE lower(btrim(CASE WHEN jsonb_typeof(o) = 'string' THEN o #>> '{}' ELSE o ->> 'text' END)) = lower(t)) THEN
    RAISE EXCEPTION 'duplicate option' USING ERRCODE = '23505';
  END IF;
  UPDATE public.polls SET options = options || jsonb_build_array(jsonb_build_object('text', t, 'by', auth.uid()))
  WHERE id = p_poll_id;
END $$;

-- The direct chat of the caller and the target, created with both members when missing.
CREATE FUNCTION public.create_dm_group(target_user_id uuid) RETURNS uuid
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
BEGIN
  IF me IS NULL OR target_user_id IS NULL OR target_user_id = me THEN
    RAISE EXCEPTION 'a direct chat needs another person' USING ERRCODE = '22023';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.profiles WHERE id = target_user_id) THEN
    RAISE EXCEPTION 'person not found' USING ERRCODE = 'P0002';
  END IF;
  RETURN private.direct_room(me, target_user_id);
END $$;

-- Creates a group with the caller as its admin.
CREATE FUNCTION public.create_group(p_name text, p_type text, p_description text DEFAULT NULL,
                                    p_member_ids text[] DEFAULT '{}') RETURNS uuid
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  gid uuid;
BEGIN
  IF auth.uid() IS NULL THEN RAISE EXCEPTION 'sign in first' USING ERRCODE = '42501'; END IF;
  IF p_type NOT IN ('normal', 'bot', 'topic', 'announcement') THEN
    RAISE EXCEPTION 'bad group type' USING ERRCODE = '22023';
  END IF;
  IF p_type IN ('bot', 'announcement') AND NOT private.is_admin() THEN
    RAISE EXCEPTION 'only administrators create this kind of group' USING ERRCODE = '42501';
  END IF;
  IF btrim(COALESCE(p_name, '')) = '' THEN RAISE EXCEPTION 'name required' USING ERRCODE = '22023'; END IF;
  INSERT INTO public.groups (name, type, description, created_by)
  VALUES (btrim(p_name), p_type, p_description, auth.uid()) RETURNING id INTO gid;
  INSERT INTO public.group_members (group_id, user_id, role) VALUES (gid, auth.uid(), 'admin');
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT DISTINCT gid, p.id, 'member' FROM public.profiles p
  WHERE p.id::text = ANY (COALESCE(p_member_ids, '{}')) AND p.id <> auth.uid()
  ON CONFLICT DO NOTHING;
  RETURN gid;
END $$;

CREATE FUNCTION public.add_member_to_group(p_group_id uuid, p_user_id uuid, p_role text DEFAULT 'member') RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT (private.is_member(p_group_id) OR private.is_admin()) THEN
    RAISE EXCEPTION 'only members add people' USING ERRCODE = '42501';
  END IF;
  IF EXISTS (SELECT 1 FROM public.groups WHERE id = p_group_id AND type = 'dm') THEN
    RAISE EXCEPTION 'a direct chat has two members' USING ERRCODE = '42501';
  END IF;
  IF p_role = 'admin' AND NOT (private.is_group_admin(p_group_id) OR private.is_admin()) THEN
    RAISE EXCEPTION 'only group admins add admins' USING ERRCODE = '42501';
  END IF;
  INSERT INTO public.group_members (group_id, user_id, role)
  VALUES (p_group_id, p_user_id, CASE WHEN p_role = 'admin' THEN 'admin' ELSE 'member' END)
  ON CONFLICT DO NOTHING;
END $$;

-- Per task of the caller: its latest comment, the author's name, its time and how many
-- comments by others the caller has not read.
CREATE FUNCTION public.get_task_comment_meta()
RETURNS TABLE (task_id uuid, last_content text, last_author text, last_at timestamptz, unread_count int)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT t.id, lc.content, lp.display_name, lc.created_at,
         (SELECT count(*)::int FROM public.task_comments c
          WHERE c.task_id = t.id AND c.user_id <> auth.uid()
            AND c.created_at > COALESCE((SELECT r.last_read_at FROM private.task_comment_reads r
                                         WHERE r.task_id = t.id AND r.user_id = auth.uid()), '-infinity'))
  FROM public.tasks t
  JOIN LATERAL (SELECT * FROM public.task_comments c WHERE c.task_id = t.id ORDER BY c.created_at DESC LIMIT 1) lc ON true
  LEFT JOIN public.profiles lp ON lp.id = lc.user_id
  WHERE private.in_task(t.id)
$$;

CREATE FUNCTION public.mark_task_read(p_task_id uuid) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$
  INSERT INTO private.task_comment_reads (task_id, user_id) SELECT p_task_id, auth.uid() WHERE private.in_task(p_task_id)
  ON CONFLICT (task_id, user_id) DO UPDATE SET last_read_at = now()
$$;

CREATE FUNCTION public.update_group_info(p_group_id uuid, p_name text, p_description text DEFAULT NULL) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_group_admin(p_group_id) OR EXISTS (SELECT 1 FROM public.groups WHERE id = p_group_id AND type = 'dm') THEN
    RAISE EXCEPTION 'only group admins edit the group' USING ERRCODE = '42501';
  END IF;
  IF btrim(COALESCE(p_name, '')) = '' THEN RAISE EXCEPTION 'name required' USING ERRCODE = '22023'; END IF;
  UPDATE public.groups SET name = btrim(p_name), description = NULLIF(btrim(COALESCE(p_description, '')), '')
  WHERE id = p_group_id;
END $$;

CREATE FUNCTION public.update_group_avatar(p_group_id uuid, p_avatar_url text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_group_admin(p_group_id) OR EXISTS (SELECT 1 FROM public.groups WHERE id = p_group_id AND type = 'dm') THEN
    RAISE EXCEPTION 'only group admins edit the group' USING ERRCODE = '42501';
  END IF;
  UPDATE public.groups SET avatar_url = p_avatar_url WHERE id = p_group_id;
END $$;

CREATE FUNCTION public.delete_group_by_member(p_group_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  g public.groups;
BEGIN
  SELECT * INTO g FROM public.groups WHERE id = p_group_id;
  -- No NULL may pass: a missing user or a removed creator refuses.
  IF auth.uid() IS NULL OR NOT FOUND OR g.type = 'dm'
     OR NOT (private.is_group_admin(p_group_id) OR COALESCE(g.created_by = auth.uid(), false)) THEN
    RAISE EXCEPTION 'only group admins delete the group' USING ERRCODE = '42501';
  END IF;
  DELETE FROM public.groups WHERE id = p_group_id;
END $$;

-- Every group but direct chats, with whether the given person belongs to it; administrators only.
CREATE FUNCTION public.admin_groups_for_user(p_user_id uuid)
RETURNS TABLE (group_id uuid, group_name text, group_type text, member_count int, joined boolean)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_admin() THEN
    RAISE EXCEPTION 'administrators only' USING ERRCODE = '42501';
  END IF;
  RETURN QUERY
  SELECT g.id, g.name, g.type, (SELECT count(*)::int FROM public.group_members m WHERE m.group_id = g.id),
         EXISTS (SELECT 1 FROM public.group_members m WHERE m.group_id = g.id AND m.user_id = p_user_id)
  FROM public.groups g WHERE g.type <> 'dm'
  ORDER BY 5 DESC, g.name;
END $$;

CREATE FUNCTION public.admin_last_sign_in() RETURNS TABLE (user_id uuid, last_sign_in_at timestamptz)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT private.is_admin() THEN
    RAISE EXCEPTION 'administrators only' USING ERRCODE = '42501';
  END IF;
  RETURN QUERY SELECT u.id, u.last_sign_in_at FROM auth.users u WHERE u.last_sign_in_at IS NOT NULL;
END $$;


-- ---------------------------------------------------------------------------------------------
-- Account administration used by the web API (runs with the gateway's own rights)
-- ---------------------------------------------------------------------------------------------
CREATE FUNCTION private.create_user(p_email text, p_password text, p_display_name text, p_role text,
                                    p_username text) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  uid uuid;
BEGIN
  INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data)
  VALUES (lower(btrim(p_email)), crypt(p_password, gen_salt('bf', 8)), jsonb_build_object('display_name', p_display_name))
  RETURNING id INTO uid;
  INSERT INTO public.profiles (id, display_name, role, email, username)
  VALUES (uid, p_display_name, p_role, lower(btrim(p_email)), p_username);
  RETURN uid;
END $$;

-- Removes the sign-in and keeps the person's messages under an anonymous profile.
CREATE FUNCTION private.delete_account(p_user_id uuid) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  DELETE FROM auth.sessions WHERE user_id = p_user_id;
  DELETE FROM public.device_tokens WHERE user_id = p_user_id;
  DELETE FROM public.group_members WHERE user_id = p_user_id;
  UPDATE public.profiles SET display_name = 'Tài khoản đã xoá', avatar_url = NULL, email = NULL, username = NULL,
                             status = 'disabled', fcm_token = NULL
  WHERE id = p_user_id;
  UPDATE auth.users SET email = 'deleted-' || id || '@invalid', encrypted_password = '!' WHERE id = p_user_id;
END $$;

-- =============================================================================================
-- Tasks: who may change what, the deadline and invitation procedures and the cards they post.
-- Owners are assigned_by_ids, else assigned_by, else the creator; members are the creator, the
-- owners and the assignees. pending_action and task_deadline_acks change only here.
-- =============================================================================================
CREATE FUNCTION private.task_owner_ids(by_ids text[], by_one uuid, creator uuid) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN cardinality(COALESCE(by_ids, '{}')) > 0 THEN by_ids
              WHEN by_one IS NOT NULL THEN ARRAY[by_one::text]
              WHEN creator IS NOT NULL THEN ARRAY[creator::text]
              ELSE '{}'::text[] END
$$;

CREATE FUNCTION private.task_assignee_ids(to_ids text[], to_one uuid) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN cardinality(COALESCE(to_ids, '{}')) > 0 THEN to_ids
              WHEN to_one IS NOT NULL THEN ARRAY[to_one::text]
              ELSE '{}'::text[] END
$$;

CREATE FUNCTION private.is_task_owner(t uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT COALESCE((SELECT auth.uid()::text = ANY (private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by))
                   FROM public.tasks x WHERE x.id = t), false)
$$;

-- Creator, owner or assignee of the task (subtask assignees are not).
CREATE FUNCTION private.is_task_member(t uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT COALESCE((SELECT x.created_by = auth.uid()
                       OR auth.uid()::text = ANY (private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by))
                       OR auth.uid()::text = ANY (private.task_assignee_ids(x.assigned_to_ids, x.assigned_to))
                   FROM public.tasks x WHERE x.id = t), false)
$$;

CREATE FUNCTION private.iso_utc(ts timestamptz) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT to_char(ts AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

-- Owners edit the task, close it and name the owners; members reopen it and change the
-- assignees (as does whoever claims or is given one of its subtasks).
CREATE FUNCTION private.tasks_rules() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  owner boolean;
BEGIN
  IF current_user <> 'authenticated' THEN RETURN NEW; END IF;
  IF auth.uid() IS NULL THEN RAISE EXCEPTION 'sign in first' USING ERRCODE = '42501'; END IF;
  owner := auth.uid()::text = ANY (private.task_owner_ids(OLD.assigned_by_ids, OLD.assigned_by, OLD.created_by));
  IF NEW.pending_action IS DISTINCT FROM OLD.pending_action THEN
    RAISE EXCEPTION 'extension requests change through their procedures' USING ERRCODE = '42501';
  END IF;
  IF NOT owner AND (NEW.title IS DISTINCT FROM OLD.title OR NEW.description IS DISTINCT FROM OLD.description
                    OR NEW.priority IS DISTINCT FROM OLD.priority OR NEW.due_date IS DISTINCT FROM OLD.due_date
                    OR NEW.assigned_by IS DISTINCT FROM OLD.assigned_by
                    OR NEW.assigned_by_ids IS DISTINCT FROM OLD.assigned_by_ids
                    OR NEW.category IS DISTINCT FROM OLD.category) THEN
    RAISE EXCEPTION 'only the task''s owners edit it' USING ERRCODE = '42501';
  END IF;
  IF NOT owner AND NEW.status = 'done' AND OLD.status IS DISTINCT FROM 'done' THEN
    RAISE EXCEPTION 'only the task''s owners close it' USING ERRCODE = '42501';
  END IF;
  IF NOT owner AND NEW.completed_at IS DISTINCT FROM OLD.completed_at AND NEW.completed_at IS NOT NULL THEN
    RAISE EXCEPTION 'only the task''s owners close it' USING ERRCODE = '42501';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER tasks_rules BEFORE UPDATE ON public.tasks FOR EACH ROW EXECUTE FUNCTION private.tasks_rules();

DROP POLICY tasks_delete ON public.tasks;
CREATE POLICY tasks_delete ON public.tasks FOR DELETE TO authenticated USING (private.is_task_owner(id));

-- Subtasks: status and claim by the task's members or the subtask's assignee; everything else
-- (edit, delete, giving it to someone) by the task's owners or the subtask's creator.
CREATE FUNCTION private.task_checklist_rules() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  editor boolean;
  worker boolean;
BEGIN
  IF current_user <> 'authenticated' THEN RETURN NEW; END IF;
  IF auth.uid() IS NULL THEN RAISE EXCEPTION 'sign in first' USING ERRCODE = '42501'; END IF;
  editor := private.is_task_owner(OLD.task_id) OR COALESCE(OLD.created_by = auth.uid(), false);
  worker := editor OR private.is_task_member(OLD.task_id) OR COALESCE(OLD.assignee_id = auth.uid(), false);
  IF NOT editor AND (NEW.title IS DISTINCT FROM OLD.title OR NEW.description IS DISTINCT FROM OLD.description
                     OR NEW.due_date IS DISTINCT FROM OLD.due_date OR NEW.sort_order IS DISTINCT FROM OLD.sort_order) THEN
    RAISE EXCEPTION 'only the task''s owners or the subtask''s creator edit it' USING ERRCODE = '42501';
  END IF;
  IF NEW.assignee_id IS DISTINCT FROM OLD.assignee_id AND NOT editor
     AND NOT (worker AND OLD.assignee_id IS NULL AND NEW.assignee_id = auth.uid()) THEN
    RAISE EXCEPTION 'only an unassigned subtask can be claimed' USING ERRCODE = '42501';
  END IF;
  IF NOT worker AND (NEW.status IS DISTINCT FROM OLD.status OR NEW.done IS DISTINCT FROM OLD.done) THEN
    RAISE EXCEPTION 'only the task''s members change a subtask''s status' USING ERRCODE = '42501';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER task_checklist_rules BEFORE UPDATE ON public.task_checklist
  FOR EACH ROW EXECUTE FUNCTION private.task_checklist_rules();

DROP POLICY task_checklist_all ON public.task_checklist;
CREATE POLICY task_checklist_read ON public.task_checklist FOR SELECT TO authenticated USING (private.in_task(task_id));
CREATE POLICY task_checklist_insert ON public.task_checklist FOR INSERT TO authenticated
  WITH CHECK (private.in_task(task_id));
CREATE POLICY task_checklist_update ON public.task_checklist FOR UPDATE TO authenticated
  USING (private.in_task(task_id)) WITH CHECK (private.in_task(task_id));
CREATE POLICY task_checklist_delete ON public.task_checklist FOR DELETE TO authenticated
  USING (private.is_task_owner(task_id) OR COALESCE(created_by = auth.uid(), false));

-- A like toggles only the caller's own id, whatever array the caller wrote, so two members
-- liking at once both count; others' comments change in nothing else.
CREATE FUNCTION private.task_comment_rules() RETURNS trigger
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  me text := auth.uid()::text;
BEGIN
  IF current_user <> 'authenticated' THEN RETURN NEW; END IF;
  IF me IS NULL THEN RAISE EXCEPTION 'sign in first' USING ERRCODE = '42501'; END IF;
  IF OLD.user_id IS DISTINCT FROM auth.uid()
     AND (NEW.image_url IS DISTINCT FROM OLD.image_url OR NEW.parent_id IS DISTINCT FROM OLD.parent_id
          OR NEW.edited_at IS DISTINCT FROM OLD.edited_at) THEN
    RAISE EXCEPTION 'only the author may edit this comment' USING ERRCODE = '42501';
  END IF;
  IF NEW.likes IS DISTINCT FROM OLD.likes THEN
    NEW.likes := array_remove(COALESCE(OLD.likes, '{}'), me)
                 || CASE WHEN me = ANY (COALESCE(NEW.likes, '{}')) THEN ARRAY[me] ELSE '{}'::text[] END;
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER task_comment_rules BEFORE UPDATE ON public.task_comments
  FOR EACH ROW EXECUTE FUNCTION private.task_comment_rules();

-- Posts a card from one person to another in their direct chat; nothing to oneself.
CREATE FUNCTION private.post_task_card(sender uuid, recipient uuid, body text, md jsonb) RETURNS uuid
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  mid uuid;
BEGIN
  IF sender IS NULL OR recipient IS NULL OR sender = recipient THEN RETURN NULL; END IF;
  IF NOT EXISTS (SELECT 1 FROM public.profiles WHERE id = recipient) THEN RETURN NULL; END IF;
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata)
  VALUES (private.direct_room(sender, recipient), sender, body, 'text', md) RETURNING id INTO mid;
  RETURN mid;
END $$;

-- A card named by a deadline action is current when it is a card of this task, of one of the
-- given kinds, addressed to the caller and still waiting for an answer.
CREATE FUNCTION private.task_card_current(m uuid, t uuid, kinds text[], who_key text) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM public.messages x
                 WHERE x.id = m AND NOT x.recalled AND x.metadata ->> 'task_id' = t::text
                   AND x.metadata ->> 'kind' = ANY (kinds)
                   AND x.metadata ->> who_key = auth.uid()::text
                   AND COALESCE(x.metadata ->> 'status', 'pending') = 'pending')
$$;

CREATE FUNCTION private.patch_task_card(m uuid, patch jsonb) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$
  UPDATE public.messages SET metadata = COALESCE(metadata, '{}') || patch WHERE id = m
$$;

CREATE FUNCTION private.display_name(u uuid) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT COALESCE(NULLIF(btrim((SELECT display_name FROM public.profiles WHERE id = u)), ''), 'Thành viên')
$$;

-- The invitation or reminder card of a task for one member.
CREATE FUNCTION private.task_invite_card(t uuid, kind text, member uuid, added boolean) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT jsonb_strip_nulls(jsonb_build_object(
    'kind', kind, 'v', 2, 'task_id', x.id::text, 'task_title', x.title, 'priority', x.priority,
    'assignee_id', member::text, 'status', 'pending', 'due_date', private.iso_utc(x.due_date),
    'code', NULLIF(btrim(COALESCE(x.code, '')), ''),
    'creator_name', private.display_name(COALESCE(x.assigned_by, x.created_by)),
    'desc_preview', CASE WHEN btrim(COALESCE(x.description, '')) = '' THEN NULL
                         WHEN char_length(x.description) > 120 THEN left(x.description, 120) || '…'
                         ELSE x.description END,
    'added', CASE WHEN kind = 'task_invite' AND added THEN true END))
  FROM public.tasks x WHERE x.id = t
$$;

CREATE FUNCTION public.send_task_invite(p_task_id uuid, p_member_id uuid, p_added boolean DEFAULT false) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id;
  IF auth.uid() IS NULL OR NOT FOUND OR NOT private.is_task_member(p_task_id) THEN
    RETURN jsonb_build_object('code', 'not_member');
  END IF;
  IF p_member_id IS NULL OR p_member_id = auth.uid()
     OR NOT p_member_id::text = ANY (private.task_assignee_ids(x.assigned_to_ids, x.assigned_to)) THEN
    RETURN jsonb_build_object('code', 'not_member');
  END IF;
  PERFORM private.post_task_card(auth.uid(), p_member_id,
    CASE WHEN COALESCE(p_added, false) THEN '📋 Bạn đã được thêm vào nhiệm vụ: "' ELSE '📋 Bạn được giao nhiệm vụ mới: "' END
      || x.title || '"',
    private.task_invite_card(x.id, 'task_invite', p_member_id, COALESCE(p_added, false)));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.remind_task_member(p_task_id uuid, p_member_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id;
  IF auth.uid() IS NULL OR NOT FOUND OR NOT private.in_task(p_task_id) THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  IF NOT private.is_task_owner(p_task_id) THEN RETURN jsonb_build_object('code', 'not_creator'); END IF;
  IF x.status = 'done' THEN RETURN jsonb_build_object('code', 'task_done'); END IF;
  IF p_member_id IS NULL OR p_member_id = auth.uid()
     OR NOT p_member_id::text = ANY (private.task_assignee_ids(x.assigned_to_ids, x.assigned_to)) THEN
    RETURN jsonb_build_object('code', 'not_member');
  END IF;
  PERFORM private.post_task_card(auth.uid(), p_member_id, '⏰ Nhắc việc: "' || x.title || '"',
    private.task_invite_card(x.id, 'task_reminder', p_member_id, false));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.request_task_extension(p_task_id uuid, p_new_due text, p_reason text,
                                              p_message_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
  new_due timestamptz;
  me uuid := auth.uid();
  o text;
  who text;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id FOR UPDATE;
  IF me IS NULL OR NOT FOUND OR NOT private.in_task(p_task_id) THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  IF private.is_task_owner(p_task_id) THEN RETURN jsonb_build_object('code', 'is_creator'); END IF;
  IF NOT me::text = ANY (private.task_assignee_ids(x.assigned_to_ids, x.assigned_to)) THEN
    RETURN jsonb_build_object('code', 'not_member');
  END IF;
  IF x.status = 'done' THEN RETURN jsonb_build_object('code', 'task_done'); END IF;
  IF x.due_date IS NULL THEN RETURN jsonb_build_object('code', 'no_due'); END IF;
  IF btrim(COALESCE(p_reason, '')) = '' THEN RETURN jsonb_build_object('code', 'reason_required'); END IF;
  BEGIN
    new_due := p_new_due::timestamptz;
  EXCEPTION WHEN others THEN
    RETURN jsonb_build_object('code', 'bad_due');
  END;
  IF new_due IS NULL OR new_due <= x.due_date THEN RETURN jsonb_build_object('code', 'bad_due'); END IF;
  -- Another member's request waits for its decision; the requester's own is replaced (the
  -- banner's "Đổi yêu cầu"), and the owners' cards of the old one stop offering a decision.
  IF x.pending_action ->> 'type' = 'extend' AND x.pending_action ->> 'requested_by' IS DISTINCT FROM me::text THEN
    RETURN jsonb_build_object('code', 'already_pending');
  END IF;
  IF p_message_id IS NOT NULL
     AND NOT private.task_card_current(p_message_id, p_task_id, ARRAY['task_invite', 'task_reminder', 'task_deadline'], 'assignee_id') THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  IF x.pending_action ->> 'type' = 'extend' THEN
    UPDATE public.messages SET metadata = metadata || jsonb_build_object('status', 'superseded')
    WHERE metadata ->> 'kind' = 'task_extend_request' AND metadata ->> 'task_id' = p_task_id::text
      AND COALESCE(metadata ->> 'status', 'pending') = 'pending';
  END IF;
  who := private.display_name(me);
  UPDATE public.tasks SET pending_action = jsonb_build_object(
      'type', 'extend', 'requested_by', me::text, 'requester_name', who, 'requested_at', private.iso_utc(now()),
      'extend_new_due', private.iso_utc(new_due),
      'extend_hours', floor(extract(epoch FROM new_due - x.due_date) / 3600)::int,
      'extend_days', floor(extract(epoch FROM new_due - x.due_date) / 86400)::int,
      'reason', btrim(p_reason))
  WHERE id = p_task_id;
  FOREACH o IN ARRAY private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by) LOOP
    PERFORM private.post_task_card(me, o::uuid, '⏳ Xin gia hạn nhiệm vụ: "' || x.title || '"',
      jsonb_build_object('kind', 'task_extend_request', 'task_id', x.id::text, 'task_title', x.title,
        'requester_name', who, 'reason', btrim(p_reason), 'old_due', private.iso_utc(x.due_date),
        'new_due', private.iso_utc(new_due), 'owner_id', o, 'status', 'pending'));
  END LOOP;
  IF p_message_id IS NOT NULL THEN
    PERFORM private.patch_task_card(p_message_id, jsonb_build_object('status', 'extend_requested',
      'extend_new_due', private.iso_utc(new_due), 'extend_reason', btrim(p_reason), 'responded_at', private.iso_utc(now())));
  END IF;
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.confirm_task_deadline(p_task_id uuid, p_message_id uuid DEFAULT NULL,
                                             p_report_done boolean DEFAULT false) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
  me uuid := auth.uid();
  owner boolean;
  o text;
  phase text;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id FOR UPDATE;
  IF me IS NULL OR NOT FOUND OR NOT private.in_task(p_task_id) THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  owner := private.is_task_owner(p_task_id);
  IF x.status = 'done' THEN RETURN jsonb_build_object('code', 'task_done'); END IF;
  IF owner THEN
    -- An owner answers a done report by closing the task; a commitment is not theirs to make.
    IF NOT COALESCE(p_report_done, false) THEN RETURN jsonb_build_object('code', 'is_creator'); END IF;
    IF p_message_id IS NOT NULL AND NOT private.task_card_current(p_message_id, p_task_id, ARRAY['task_done_request'], 'owner_id') THEN
      RETURN jsonb_build_object('code', 'stale_card');
    END IF;
    UPDATE public.tasks SET status = 'done', completed_at = now(), updated_at = now() WHERE id = p_task_id;
    UPDATE public.messages SET metadata = metadata || jsonb_build_object('status', 'confirmed', 'responded_at', private.iso_utc(now()))
    WHERE metadata ->> 'kind' = 'task_done_request' AND metadata ->> 'task_id' = p_task_id::text
      AND COALESCE(metadata ->> 'status', 'pending') = 'pending';
    RETURN jsonb_build_object('code', 'ok');
  END IF;
  IF NOT me::text = ANY (private.task_assignee_ids(x.assigned_to_ids, x.assigned_to)) THEN
    RETURN jsonb_build_object('code', 'not_member');
  END IF;
  IF x.due_date IS NULL AND NOT COALESCE(p_report_done, false) THEN RETURN jsonb_build_object('code', 'no_due'); END IF;
  IF EXISTS (SELECT 1 FROM public.task_checklist c WHERE c.task_id = p_task_id AND NOT c.done) THEN
    RETURN jsonb_build_object('code', 'has_subtasks');
  END IF;
  IF p_message_id IS NOT NULL
     AND NOT private.task_card_current(p_message_id, p_task_id, ARRAY['task_invite', 'task_reminder', 'task_deadline'], 'assignee_id') THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  phase := CASE WHEN x.due_date IS NOT NULL AND x.due_date < now() THEN 'overdue' ELSE 'near' END;
  INSERT INTO public.task_deadline_acks (task_id, user_id, due_date, phase, status)
  VALUES (p_task_id, me, x.due_date, phase, CASE WHEN p_report_done THEN 'done_reported' ELSE 'confirmed' END)
  ON CONFLICT (task_id, user_id) DO UPDATE SET due_date = EXCLUDED.due_date, phase = EXCLUDED.phase, status = EXCLUDED.status;
  IF NOT COALESCE(p_report_done, false) THEN
    IF p_message_id IS NOT NULL THEN
      PERFORM private.patch_task_card(p_message_id, jsonb_build_object('status', 'confirmed', 'responded_at', private.iso_utc(now())));
    END IF;
    RETURN jsonb_build_object('code', 'ok');
  END IF;
  FOREACH o IN ARRAY private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by) LOOP
    PERFORM private.post_task_card(me, o::uuid, '✅ Báo đã xong nhiệm vụ: "' || x.title || '"',
      jsonb_strip_nulls(jsonb_build_object('kind', 'task_done_request', 'task_id', x.id::text, 'task_title', x.title,
        'reporter_name', private.display_name(me), 'owner_id', o, 'status', 'pending',
        'due_date', private.iso_utc(x.due_date))));
  END LOOP;
  IF p_message_id IS NOT NULL THEN
    PERFORM private.patch_task_card(p_message_id, jsonb_build_object('status', 'done_reported',
      'responded_at', private.iso_utc(now()), 'note', 'Chờ chủ xác nhận'));
  END IF;
  RETURN jsonb_build_object('code', 'await_confirm');
END $$;

CREATE FUNCTION public.decide_task_extension(p_task_id uuid, p_approve boolean, p_message_id uuid DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
  me uuid := auth.uid();
  new_due timestamptz;
  requester uuid;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id FOR UPDATE;
  IF me IS NULL OR NOT FOUND OR NOT private.in_task(p_task_id) THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  IF NOT private.is_task_owner(p_task_id) THEN RETURN jsonb_build_object('code', 'not_creator'); END IF;
  IF x.pending_action ->> 'type' IS DISTINCT FROM 'extend' THEN RETURN jsonb_build_object('code', 'no_pending'); END IF;
  IF p_message_id IS NOT NULL AND NOT private.task_card_current(p_message_id, p_task_id, ARRAY['task_extend_request'], 'owner_id') THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  new_due := (x.pending_action ->> 'extend_new_due')::timestamptz;
  requester := (x.pending_action ->> 'requested_by')::uuid;
  UPDATE public.tasks SET pending_action = NULL, updated_at = now(),
                          due_date = CASE WHEN p_approve THEN new_due ELSE due_date END
  WHERE id = p_task_id;
  UPDATE public.messages
  SET metadata = metadata || jsonb_build_object('status', CASE WHEN p_approve THEN 'approved' ELSE 'rejected' END,
                                                'decided_at', private.iso_utc(now()))
  WHERE metadata ->> 'kind' = 'task_extend_request' AND metadata ->> 'task_id' = p_task_id::text
    AND COALESCE(metadata ->> 'status', 'pending') = 'pending';
  UPDATE public.messages
  SET metadata = metadata || jsonb_strip_nulls(jsonb_build_object('status', CASE WHEN p_approve THEN 'approved' ELSE 'rejected' END,
                                                'extend_new_due', CASE WHEN p_approve THEN private.iso_utc(new_due) END))
  WHERE metadata ->> 'kind' IN ('task_invite', 'task_reminder', 'task_deadline') AND metadata ->> 'task_id' = p_task_id::text
    AND metadata ->> 'assignee_id' = requester::text AND metadata ->> 'status' = 'extend_requested';
  PERFORM private.post_task_card(me, requester,
    CASE WHEN p_approve THEN '✅ Đã duyệt gia hạn: "' ELSE '❌ Không duyệt gia hạn: "' END || x.title || '"',
    jsonb_strip_nulls(jsonb_build_object('kind', 'task_extend_result', 'task_id', x.id::text, 'task_title', x.title,
      'approved', COALESCE(p_approve, false), 'new_due', CASE WHEN p_approve THEN private.iso_utc(new_due) END)));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.cancel_task_extension(p_task_id uuid) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
  me uuid := auth.uid();
  o text;
BEGIN
  SELECT * INTO x FROM public.tasks WHERE id = p_task_id FOR UPDATE;
  IF me IS NULL OR NOT FOUND OR NOT private.in_task(p_task_id) THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  IF x.pending_action ->> 'type' IS DISTINCT FROM 'extend' THEN RETURN jsonb_build_object('code', 'no_pending'); END IF;
  IF x.pending_action ->> 'requested_by' IS DISTINCT FROM me::text THEN RETURN jsonb_build_object('code', 'not_member'); END IF;
  UPDATE public.tasks SET pending_action = NULL, updated_at = now() WHERE id = p_task_id;
  UPDATE public.messages SET metadata = metadata || jsonb_build_object('status', 'superseded')
  WHERE metadata ->> 'kind' = 'task_extend_request' AND metadata ->> 'task_id' = p_task_id::text
    AND COALESCE(metadata ->> 'status', 'pending') = 'pending';
  FOREACH o IN ARRAY private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by) LOOP
    PERFORM private.post_task_card(me, o::uuid, '↩️ Đã huỷ yêu cầu gia hạn: "' || x.title || '"',
      jsonb_build_object('kind', 'task_extend_cancelled', 'task_id', x.id::text, 'task_title', x.title));
  END LOOP;
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- Which deadline cards went out: once per task, due date and phase.
CREATE TABLE private.task_deadline_reminders (
  task_id uuid NOT NULL REFERENCES public.tasks (id) ON DELETE CASCADE,
  due_date timestamptz NOT NULL,
  phase text NOT NULL,
  sent_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (task_id, due_date, phase)
);

-- Deadline cards from the first owner to each assignee who is not an owner: "near" within
-- 24 hours of the due time, "overdue" once it has passed. Several clients may run it at once.
CREATE OR REPLACE FUNCTION public.run_deadline_reminders() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  x public.tasks;
  ph text;
  owners text[];
  a text;
BEGIN
  FOR x IN SELECT * FROM public.tasks t
           WHERE t.status IS DISTINCT FROM 'done' AND t.due_date IS NOT NULL AND t.due_date < now() + interval '24 hours'
             AND t.pending_action IS NULL LOOP
    ph := CASE WHEN x.due_date <= now() THEN 'overdue' ELSE 'near' END;
    -- One task at a time: a task deleted or changed by someone else during the scan (or a chat
    -- another scan is opening at the same moment) skips that task until the next scan, whose
    -- reminder row was taken back with it, instead of failing every other task's reminders.
    BEGIN
      INSERT INTO private.task_deadline_reminders (task_id, due_date, phase) VALUES (x.id, x.due_date, ph)
      ON CONFLICT DO NOTHING;
      CONTINUE WHEN NOT FOUND;
      owners := private.task_owner_ids(x.assigned_by_ids, x.assigned_by, x.created_by);
      FOREACH a IN ARRAY private.task_assignee_ids(x.assigned_to_ids, x.assigned_to) LOOP
        CONTINUE WHEN a = ANY (owners) OR cardinality(owners) = 0;
        PERFORM private.post_task_card(owners[1]::uuid, a::uuid,
          CASE WHEN ph = 'overdue' THEN '⚠️ Nhiệm vụ quá hạn: "' ELSE '⏰ Nhiệm vụ sắp đến hạn: "' END || x.title || '"',
          jsonb_build_object('kind', 'task_deadline', 'task_id', x.id::text, 'task_title', x.title, 'phase', ph,
            'status', 'pending', 'assignee_id', a, 'due_at', private.iso_utc(x.due_date)));
      END LOOP;
    EXCEPTION WHEN foreign_key_violation OR unique_violation OR serialization_failure OR deadlock_detected THEN
      RAISE WARNING 'run_deadline_reminders: task % skipped (%)', x.id, SQLERRM;
    END;
  END LOOP;
END $$;
-- =============================================================================================
-- Calendar backend: event writes, occurrence skips, chat cards and reminders. Clients write no
-- calendar row themselves; every change goes through these functions and answers {code}.
-- =============================================================================================

-- Organisation-wide settings; "time_zone" is the zone in which series step and all-day
-- reminders fall due (UTC when unset).
CREATE TABLE private.org_settings (
  key text PRIMARY KEY,
  value text NOT NULL
);

CREATE FUNCTION private.org_time_zone() RETURNS text
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT COALESCE((SELECT value FROM private.org_settings WHERE key = 'time_zone'), 'UTC')
$$;

-- One row per reminder sent: the key makes parallel runs post each reminder once.
CREATE TABLE private.event_reminders_sent (
  event_id uuid NOT NULL REFERENCES public.calendar_events (id) ON DELETE CASCADE,
  occurrence_start timestamptz NOT NULL,
  user_id uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  sent_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (event_id, occurrence_start, user_id)
);

-- A client's time text, or null when it does not parse.
CREATE FUNCTION private.cal_time(t text) RETURNS timestamptz
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF t IS NULL OR btrim(t) = '' THEN RETURN NULL; END IF;
  RETURN t::timestamptz;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

-- The n-th start of a series (n from 0) on the organisation's wall clock, as the client expands
-- it: days and weeks keep the wall time; months and years keep the day (clamped to the month's
-- last day) and the time to the second.
CREATE FUNCTION private.cal_nth_start(p_start timestamptz, p_freq text, p_interval int, n bigint, tz text)
RETURNS timestamptz
LANGUAGE plpgsql STABLE AS $$
DECLARE
  w timestamp := p_start AT TIME ZONE tz;
  k bigint := n * p_interval;
  months bigint;
  first date;
  d int;
BEGIN
  IF p_freq = 'daily' THEN RETURN (w + make_interval(days => k::int)) AT TIME ZONE tz; END IF;
  IF p_freq = 'weekly' THEN RETURN (w + make_interval(days => (k * 7)::int)) AT TIME ZONE tz; END IF;
  months := extract(month FROM w)::int - 1 + CASE WHEN p_freq = 'monthly' THEN k ELSE k * 12 END;
  first := make_date(extract(year FROM w)::int + (months / 12)::int, (months % 12)::int + 1, 1);
  d := least(extract(day FROM w)::int, extract(day FROM first + interval '1 month' - interval '1 day')::int);
  RETURN ((first + (d - 1)) + date_trunc('second', w)::time) AT TIME ZONE tz;
END $$;

-- Starts of an event's series within [a, b], skips not applied; at most 500 steps, from two
-- steps before the estimated first one.
CREATE FUNCTION private.cal_starts(e public.calendar_events, a timestamptz, b timestamptz)
RETURNS SETOF timestamptz
LANGUAGE plpgsql STABLE SET search_path = public AS $$
DECLARE
  tz text := private.org_time_zone();
  iv int := greatest(e.repeat_interval, 1);
  w0 timestamp := e.start_at AT TIME ZONE tz;
  wa timestamp := a AT TIME ZONE tz;
  est bigint := 0;
  n bigint;
  s timestamptz;
BEGIN
  IF e.repeat_freq NOT IN ('daily', 'weekly', 'monthly', 'yearly') THEN
    IF e.start_at BETWEEN a AND b THEN RETURN NEXT e.start_at; END IF;
    RETURN;
  END IF;
  IF a > e.start_at THEN
    est := CASE e.repeat_freq
      WHEN 'daily' THEN (wa::date - w0::date) / iv
      WHEN 'weekly' THEN (wa::date - w0::date) / (7 * iv)
      WHEN 'monthly' THEN ((extract(year FROM wa) - extract(year FROM w0)) * 12
                           + extract(month FROM wa) - extract(month FROM w0))::bigint / iv
      ELSE (extract(year FROM wa) - extract(year FROM w0))::bigint / iv END;
  END IF;
  n := greatest(est - 2, 0);
  FOR step IN 1 .. 500 LOOP
    s := private.cal_nth_start(e.start_at, e.repeat_freq, iv, n, tz);
    EXIT WHEN s > b OR s > e.repeat_until;
    IF s >= a THEN RETURN NEXT s; END IF;
    n := n + 1;
  END LOOP;
END $$;

-- Whether an instant is a start of the series, to the millisecond.
CREATE FUNCTION private.cal_is_start(e public.calendar_events, t timestamptz) RETURNS boolean
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT EXISTS (SELECT 1 FROM private.cal_starts(e, t - interval '1 second', t + interval '1 second') s
                 WHERE date_trunc('milliseconds', s) = date_trunc('milliseconds', t))
$$;

-- The direct chat of two people, created with both members when missing (also the room of
-- the calendar cards); the lock serialises concurrent creation for the same pair.
CREATE FUNCTION private.direct_room(a uuid, b uuid) RETURNS uuid
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  gid uuid;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended(LEAST(a, b)::text || GREATEST(a, b)::text, 0));
  SELECT g.id INTO gid FROM public.groups g
  WHERE g.type = 'dm'
    AND EXISTS (SELECT 1 FROM public.group_members x WHERE x.group_id = g.id AND x.user_id = a)
    AND EXISTS (SELECT 1 FROM public.group_members y WHERE y.group_id = g.id AND y.user_id = b)
  ORDER BY g.created_at LIMIT 1;
  IF gid IS NULL THEN
    INSERT INTO public.groups (name, type, created_by) VALUES ('', 'dm', a) RETURNING id INTO gid;
    INSERT INTO public.group_members (group_id, user_id, role) VALUES (gid, a, 'member'), (gid, b, 'member');
  END IF;
  RETURN gid;
END $$;

-- The card fields every calendar kind shares, for one occurrence of the event.
CREATE FUNCTION private.cal_card(e public.calendar_events, kind text, occ timestamptz) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT jsonb_strip_nulls(jsonb_build_object(
    'kind', kind, 'event_id', e.id, 'event_title', e.title,
    'occurrence_start', occ, 'occurrence_end', occ + (e.end_at - e.start_at),
    'all_day', e.all_day, 'location', e.location,
    'member_count', cardinality(ARRAY(SELECT DISTINCT x FROM unnest(e.member_ids || e.created_by::text) x)),
    'recurring', e.repeat_freq <> 'none'))
$$;

-- Posts a card from the sender to each recipient in their direct chat.
CREATE FUNCTION private.cal_post(sender uuid, recipients text[], meta jsonb) RETURNS void
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  r uuid;
BEGIN
  FOR r IN SELECT DISTINCT p.id FROM public.profiles p WHERE p.id::text = ANY (recipients) LOOP
    PERFORM private.post_task_card(sender, r, meta ->> 'event_title', meta);
  END LOOP;
END $$;

-- Checks the fields of a new or edited event; null when they are all valid.
CREATE FUNCTION private.cal_invalid(p_title text, s timestamptz, e timestamptz, p_all_day boolean, p_member_ids text[],
                                    p_repeat_freq text, p_repeat_interval int, u timestamptz, p_repeat_until text,
                                    p_category text) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = public AS $$
BEGIN
  IF s IS NULL OR e IS NULL OR p_all_day IS NULL OR p_member_ids IS NULL OR p_repeat_freq IS NULL
     OR p_repeat_interval IS NULL OR p_category IS NULL OR (p_repeat_until IS NOT NULL AND u IS NULL) THEN
    RETURN 'bad_arg';
  END IF;
  IF p_title IS NULL OR btrim(p_title) = '' THEN RETURN 'title_required'; END IF;
  IF e <= s THEN RETURN 'bad_range'; END IF;
  IF p_repeat_freq NOT IN ('none', 'daily', 'weekly', 'monthly', 'yearly') THEN RETURN 'bad_freq'; END IF;
  IF p_repeat_interval NOT BETWEEN 1 AND 365 THEN RETURN 'bad_interval'; END IF;
  IF u IS NOT NULL AND u <= s THEN RETURN 'bad_until'; END IF;
  IF p_category NOT IN ('business_trip', 'meeting', 'leave', 'training', 'internal_event', 'other') THEN
    RETURN 'bad_category';
  END IF;
  IF EXISTS (SELECT 1 FROM unnest(p_member_ids) m
             WHERE m IS NULL OR NOT EXISTS (SELECT 1 FROM public.profiles p WHERE p.id::text = m)) THEN
    RETURN 'bad_arg';
  END IF;
  RETURN NULL;
END $$;

-- The event named by a client's id text, locked for the change; all nulls when there is none.
CREATE FUNCTION private.cal_event(p_event_id text) RETURNS public.calendar_events
LANGUAGE sql SET search_path = public AS $$
  SELECT * FROM public.calendar_events c
  WHERE p_event_id ~* '^\s*[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\s*$'
    AND c.id = btrim(p_event_id)::uuid
  FOR UPDATE
$$;

-- Why the caller may not change the event, or null: strangers do not learn that it exists.
CREATE FUNCTION private.cal_refusal(p_event_id text, ev public.calendar_events) RETURNS text
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT CASE WHEN p_event_id IS NULL THEN 'bad_arg'
              WHEN ev.id IS NULL OR NOT (ev.created_by = auth.uid() OR auth.uid()::text = ANY (ev.member_ids)) THEN 'not_found'
              WHEN ev.created_by IS DISTINCT FROM auth.uid() THEN 'not_owner' END
$$;

CREATE FUNCTION public.create_calendar_event(p_title text DEFAULT NULL, p_start_at text DEFAULT NULL,
    p_end_at text DEFAULT NULL, p_all_day boolean DEFAULT NULL, p_member_ids text[] DEFAULT NULL,
    p_description text DEFAULT NULL, p_location text DEFAULT NULL, p_repeat_freq text DEFAULT NULL,
    p_repeat_interval int DEFAULT NULL, p_repeat_until text DEFAULT NULL, p_category text DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
  s timestamptz := private.cal_time(p_start_at);
  e timestamptz := private.cal_time(p_end_at);
  u timestamptz := private.cal_time(p_repeat_until);
  bad text;
  ev public.calendar_events;
BEGIN
  IF me IS NULL THEN RETURN jsonb_build_object('code', 'not_owner'); END IF;
  bad := private.cal_invalid(p_title, s, e, p_all_day, p_member_ids, p_repeat_freq, p_repeat_interval, u,
                             p_repeat_until, p_category);
  IF bad IS NOT NULL THEN RETURN jsonb_build_object('code', bad); END IF;
  INSERT INTO public.calendar_events (title, description, location, start_at, end_at, all_day, created_by, member_ids,
                                      repeat_freq, repeat_interval, repeat_until, category)
  VALUES (btrim(p_title), NULLIF(btrim(p_description), ''), NULLIF(btrim(p_location), ''), s, e, p_all_day, me,
          ARRAY(SELECT DISTINCT m FROM unnest(p_member_ids) m WHERE m <> me::text ORDER BY m),
          p_repeat_freq, p_repeat_interval, CASE WHEN p_repeat_freq = 'none' THEN NULL ELSE u END, p_category)
  RETURNING * INTO ev;
  PERFORM private.cal_post(me, ev.member_ids, private.cal_card(ev, 'calendar_invite', ev.start_at));
  RETURN jsonb_build_object('code', 'ok', 'event_id', ev.id);
END $$;

CREATE FUNCTION public.update_calendar_event(p_event_id text DEFAULT NULL, p_title text DEFAULT NULL,
    p_start_at text DEFAULT NULL, p_end_at text DEFAULT NULL, p_all_day boolean DEFAULT NULL,
    p_member_ids text[] DEFAULT NULL, p_description text DEFAULT NULL, p_location text DEFAULT NULL,
    p_repeat_freq text DEFAULT NULL, p_repeat_interval int DEFAULT NULL, p_repeat_until text DEFAULT NULL,
    p_category text DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  s timestamptz := private.cal_time(p_start_at);
  e timestamptz := private.cal_time(p_end_at);
  u timestamptz := private.cal_time(p_repeat_until);
  o public.calendar_events := private.cal_event(p_event_id);
  refusal text := private.cal_refusal(p_event_id, o);
  ev public.calendar_events;
  bad text;
  changed text[] := '{}';
  added text[];
  kept text[];
  card jsonb;
BEGIN
  IF refusal IS NOT NULL THEN RETURN jsonb_build_object('code', refusal); END IF;
  IF o.status <> 'active' THEN RETURN jsonb_build_object('code', 'cancelled'); END IF;
  bad := private.cal_invalid(p_title, s, e, p_all_day, p_member_ids, p_repeat_freq, p_repeat_interval, u,
                             p_repeat_until, p_category);
  IF bad IS NOT NULL THEN RETURN jsonb_build_object('code', bad); END IF;
  UPDATE public.calendar_events SET
    title = btrim(p_title), description = NULLIF(btrim(p_description), ''), location = NULLIF(btrim(p_location), ''),
    start_at = s, end_at = e, all_day = p_all_day,
    member_ids = ARRAY(SELECT DISTINCT m FROM unnest(p_member_ids) m WHERE m <> o.created_by::text ORDER BY m),
    repeat_freq = p_repeat_freq, repeat_interval = p_repeat_interval,
    repeat_until = CASE WHEN p_repeat_freq = 'none' THEN NULL ELSE u END, category = p_category
  WHERE id = o.id RETURNING * INTO ev;
  IF ev.title IS DISTINCT FROM o.title THEN changed := array_append(changed, 'title'); END IF;
  IF (ev.start_at, ev.end_at, ev.all_day) IS DISTINCT FROM (o.start_at, o.end_at, o.all_day) THEN
    changed := array_append(changed, 'time');
  END IF;
  IF (ev.repeat_freq, ev.repeat_interval, ev.repeat_until)
     IS DISTINCT FROM (o.repeat_freq, o.repeat_interval, o.repeat_until) THEN
    changed := array_append(changed, 'recur');
  END IF;
  IF ev.location IS DISTINCT FROM o.location THEN changed := array_append(changed, 'location'); END IF;
  added := ARRAY(SELECT m FROM unnest(ev.member_ids) m WHERE NOT m = ANY (o.member_ids));
  kept := ARRAY(SELECT m FROM unnest(ev.member_ids) m WHERE m = ANY (o.member_ids));
  PERFORM private.cal_post(ev.created_by, added, private.cal_card(ev, 'calendar_invite', ev.start_at));
  IF (to_jsonb(ev) - 'member_ids') IS DISTINCT FROM (to_jsonb(o) - 'member_ids') THEN
    card := private.cal_card(ev, 'calendar_updated', ev.start_at);
    IF cardinality(changed) > 0 THEN card := card || jsonb_build_object('changed', to_jsonb(changed)); END IF;
    PERFORM private.cal_post(ev.created_by, kept, card);
  END IF;
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.delete_calendar_event(p_event_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  o public.calendar_events := private.cal_event(p_event_id);
  refusal text := private.cal_refusal(p_event_id, o);
BEGIN
  IF refusal IS NOT NULL THEN RETURN jsonb_build_object('code', refusal); END IF;
  IF o.status <> 'active' THEN RETURN jsonb_build_object('code', 'already_cancelled'); END IF;
  UPDATE public.calendar_events SET status = 'cancelled' WHERE id = o.id;
  PERFORM private.cal_post(o.created_by, o.member_ids, private.cal_card(o, 'calendar_cancelled', o.start_at));
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- Skips (p_skip) or restores occurrences of a series: every start is checked before any
-- changes, so a batch is applied whole or not at all.
CREATE FUNCTION private.cal_mark(p_event_id text, p_starts text[], p_skip boolean) RETURNS jsonb
LANGUAGE plpgsql SET search_path = public AS $$
DECLARE
  o public.calendar_events;
  refusal text;
  ts timestamptz[];
  t timestamptz;
  card jsonb;
BEGIN
  IF p_starts IS NULL OR cardinality(p_starts) = 0 THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  ts := ARRAY(SELECT DISTINCT date_trunc('milliseconds', private.cal_time(x)) FROM unnest(p_starts) x ORDER BY 1);
  IF EXISTS (SELECT 1 FROM unnest(ts) x WHERE x IS NULL) THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  o := private.cal_event(p_event_id);
  refusal := private.cal_refusal(p_event_id, o);
  IF refusal IS NOT NULL THEN RETURN jsonb_build_object('code', refusal); END IF;
  IF o.status <> 'active' THEN RETURN jsonb_build_object('code', 'cancelled'); END IF;
  IF o.repeat_freq = 'none' THEN RETURN jsonb_build_object('code', 'not_recurring'); END IF;
  IF cardinality(ts) > 100 THEN RETURN jsonb_build_object('code', 'too_many'); END IF;
  FOREACH t IN ARRAY ts LOOP
    IF NOT private.cal_is_start(o, t) THEN RETURN jsonb_build_object('code', 'bad_occurrence'); END IF;
    IF p_skip = EXISTS (SELECT 1 FROM public.calendar_event_exceptions x
                        WHERE x.event_id = o.id AND x.kind = 'skip'
                          AND date_trunc('milliseconds', x.occurrence_start) = t) THEN
      RETURN jsonb_build_object('code', CASE WHEN p_skip THEN 'already_skipped' ELSE 'not_skipped' END);
    END IF;
  END LOOP;
  IF p_skip THEN
    INSERT INTO public.calendar_event_exceptions (event_id, occurrence_start, kind)
    SELECT o.id, x, 'skip' FROM unnest(ts) x;
  ELSE
    DELETE FROM public.calendar_event_exceptions x
    WHERE x.event_id = o.id AND x.kind = 'skip' AND date_trunc('milliseconds', x.occurrence_start) = ANY (ts);
  END IF;
  card := private.cal_card(o, CASE WHEN p_skip THEN 'calendar_occurrence_cancelled'
                                      ELSE 'calendar_occurrence_restored' END, ts[1])
          || jsonb_build_object('occurrence_dates', to_jsonb(ts), 'occurrence_count', cardinality(ts));
  PERFORM private.cal_post(o.created_by, o.member_ids, card);
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.skip_calendar_occurrences(p_event_id text DEFAULT NULL, p_starts text[] DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$ SELECT private.cal_mark(p_event_id, p_starts, true) $$;

CREATE FUNCTION public.unskip_calendar_occurrences(p_event_id text DEFAULT NULL, p_starts text[] DEFAULT NULL)
RETURNS jsonb
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$ SELECT private.cal_mark(p_event_id, p_starts, false) $$;

-- Reminders: one card per occurrence and person (participants and creator), due at the start
-- (all-day events at 08:00 in the organisation's zone) and sent until 30 minutes after; "late"
-- when more than a minute after. Sent by the bot account in its direct chat with each person.
CREATE OR REPLACE FUNCTION public.run_event_reminders() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  tz text := private.org_time_zone();
  bot uuid := private.bot_account();
  ev public.calendar_events;
  s timestamptz;
  due timestamptz;
  who uuid;
BEGIN
  PERFORM private.run_duty_reminders();
  IF bot IS NULL THEN RETURN; END IF;
  FOR ev IN SELECT * FROM public.calendar_events c
            WHERE c.status = 'active' AND c.start_at <= now() + interval '1 day'
              AND (c.repeat_freq <> 'none' OR c.start_at >= now() - interval '2 days')
              AND (c.repeat_until IS NULL OR c.repeat_until >= now() - interval '2 days') LOOP
    FOR s IN SELECT x FROM private.cal_starts(ev, now() - interval '1 day 30 minutes', now() + interval '1 day') x LOOP
      due := CASE WHEN ev.all_day THEN ((s AT TIME ZONE tz)::date + time '08:00') AT TIME ZONE tz ELSE s END;
      CONTINUE WHEN due > now() OR due < now() - interval '30 minutes';
      CONTINUE WHEN EXISTS (SELECT 1 FROM public.calendar_event_exceptions x
                            WHERE x.event_id = ev.id AND x.kind = 'skip'
                              AND date_trunc('milliseconds', x.occurrence_start) = date_trunc('milliseconds', s));
      FOR who IN SELECT p.id FROM public.profiles p
                 WHERE (p.id = ev.created_by OR p.id::text = ANY (ev.member_ids)) AND p.id <> bot LOOP
        INSERT INTO private.event_reminders_sent (event_id, occurrence_start, user_id) VALUES (ev.id, s, who)
        ON CONFLICT DO NOTHING;
        CONTINUE WHEN NOT FOUND;
        PERFORM private.cal_post(bot, ARRAY[who::text],
          private.cal_card(ev, 'calendar_reminder', s) || jsonb_build_object('late', now() - due > interval '1 minute'));
      END LOOP;
    END LOOP;
  END LOOP;
END $$;

-- =============================================================================================
-- End of the calendar backend
-- =============================================================================================

-- ==== Chat rooms: messages, actions and polls (begin) ==========================================
-- Hiding names an existing message of one of the caller's rooms; anything else is refused rather
-- than accepted without effect. Hiding an already hidden message is fine.
CREATE OR REPLACE FUNCTION public.hide_message_for_user(p_message_id uuid, p_user_id uuid) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF auth.uid() IS NULL OR p_user_id IS DISTINCT FROM auth.uid() THEN
    RAISE EXCEPTION 'messages are hidden only for oneself' USING ERRCODE = '42501';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM public.messages WHERE id = p_message_id AND private.is_member(group_id)) THEN
    RAISE EXCEPTION 'message not found' USING ERRCODE = 'P0002';
  END IF;
  UPDATE public.messages SET hidden_for = array_append(hidden_for, p_user_id)
  WHERE id = p_message_id AND NOT (p_user_id = ANY (hidden_for));
END $$;

-- A vote names one of the poll's options.
CREATE FUNCTION private.poll_vote_guard() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NEW.option_index >= COALESCE((SELECT jsonb_array_length(options) FROM public.polls WHERE id = NEW.poll_id), 0) THEN
    RAISE EXCEPTION 'no such option' USING ERRCODE = '23514';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER poll_vote_guard BEFORE INSERT OR UPDATE ON public.poll_votes
  FOR EACH ROW EXECUTE FUNCTION private.poll_vote_guard();

-- A poll belongs to a message of content type "poll".
CREATE FUNCTION private.poll_message_guard() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM public.messages WHERE id = NEW.message_id AND content_type = 'poll') THEN
    RAISE EXCEPTION 'a poll needs a poll message' USING ERRCODE = '23514';
  END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER poll_message_guard BEFORE INSERT OR UPDATE OF message_id ON public.polls
  FOR EACH ROW EXECUTE FUNCTION private.poll_message_guard();
-- ==== Chat rooms (end) =========================================================================

-- ==== Duty rosters (begin) =====================================================================
-- The organisation's one weekly roster. Clients only read; every change goes through the
-- functions below, which answer {code} and post the chat cards. The roster's creator is its
-- manager. A day is the organisation's calendar date (private.org_time_zone()).
ALTER TABLE public.duty_roster_logs
  ADD COLUMN assignee_message_id uuid,
  ADD COLUMN review_message_id uuid,
  ADD CONSTRAINT duty_roster_logs_day_key UNIQUE (roster_id, duty_date);
-- A cancellation stacks on a swap: restoring a day removes the cancellation and the swap
-- applies again.
ALTER TABLE public.duty_roster_overrides ADD COLUMN kind text NOT NULL DEFAULT 'swap' CHECK (kind IN ('swap', 'cancel'));

CREATE TABLE public.duty_swap_requests (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  roster_id uuid NOT NULL REFERENCES public.duty_rosters (id) ON DELETE CASCADE,
  from_user uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  from_date date NOT NULL,
  to_user uuid NOT NULL REFERENCES public.profiles (id) ON DELETE CASCADE,
  to_date date NOT NULL,
  status text NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'accepted', 'declined')),
  card_message_id uuid,
  created_at timestamptz NOT NULL DEFAULT now(),
  decided_at timestamptz
);
ALTER TABLE public.duty_swap_requests ENABLE ROW LEVEL SECURITY;
GRANT ALL ON public.duty_swap_requests TO service_role;
GRANT SELECT ON public.duty_swap_requests TO authenticated;
CREATE POLICY duty_swaps_read ON public.duty_swap_requests FOR SELECT TO authenticated
  USING (auth.uid() IS NOT NULL AND auth.uid() IN (from_user, to_user));
-- A report grant is nobody else's business.
DROP POLICY duty_viewers_read ON public.duty_report_viewers;
CREATE POLICY duty_viewers_read ON public.duty_report_viewers FOR SELECT TO authenticated
  USING (user_id = auth.uid());

CREATE FUNCTION private.duty_today() RETURNS date
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT (now() AT TIME ZONE private.org_time_zone())::date
$$;

-- Null for a text that is not an id or a date.
CREATE FUNCTION private.duty_uuid(t text) RETURNS uuid
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN t::uuid;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;
CREATE FUNCTION private.duty_date(t text) RETURNS date
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF t IS NULL OR t !~ '^\d{4}-\d{2}-\d{2}$' THEN RETURN NULL; END IF;
  RETURN t::date;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

-- Who is on duty that day after swaps and cancellations (null: nobody), as the client resolves it.
CREATE FUNCTION private.duty_assignee(r uuid, d date) RETURNS uuid
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  o public.duty_roster_overrides;
  ro public.duty_rosters;
BEGIN
  SELECT * INTO o FROM public.duty_roster_overrides x WHERE x.roster_id = r AND x.duty_date = d
  ORDER BY (x.kind = 'cancel') DESC, x.created_at DESC LIMIT 1;
  IF FOUND THEN RETURN o.assignee_id; END IF;
  SELECT * INTO ro FROM public.duty_rosters WHERE id = r;
  IF NOT FOUND OR d < ro.start_date OR extract(isodow FROM d) = 7 THEN RETURN NULL; END IF;
  RETURN (SELECT a.assignee_id FROM public.duty_roster_weekday_assignments a
          WHERE a.roster_id = r AND a.weekday = extract(isodow FROM d)::int ORDER BY a.created_at DESC LIMIT 1);
END $$;

-- The account that posts the scheduled cards (reminders, today's duty).
CREATE FUNCTION private.bot_account() RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT id FROM public.profiles WHERE role = 'bot' AND status = 'active' ORDER BY created_at LIMIT 1
$$;

-- The roster named by a client's id text, locked for the change; null fields when none.
CREATE FUNCTION private.duty_roster(p_roster_id text) RETURNS public.duty_rosters
LANGUAGE sql SECURITY DEFINER SET search_path = public AS $$
  SELECT * FROM public.duty_rosters WHERE id = private.duty_uuid(p_roster_id) FOR UPDATE
$$;

-- The weekday array of a create or update: the pairs, or null when malformed.
CREATE FUNCTION private.duty_pairs(p jsonb) RETURNS TABLE (weekday int, assignee uuid)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
DECLARE
  e jsonb;
BEGIN
  IF p IS NULL OR jsonb_typeof(p) <> 'array' THEN RETURN; END IF;
  FOR e IN SELECT * FROM jsonb_array_elements(p) LOOP
    IF jsonb_typeof(e) <> 'object' OR jsonb_typeof(e -> 'weekday') <> 'number'
       OR (e ->> 'weekday')::numeric NOT IN (1, 2, 3, 4, 5, 6)
       OR NOT EXISTS (SELECT 1 FROM public.profiles x WHERE x.id = private.duty_uuid(e ->> 'assignee_id')) THEN
      weekday := NULL; assignee := NULL; RETURN NEXT; CONTINUE;
    END IF;
    weekday := (e ->> 'weekday')::int; assignee := (e ->> 'assignee_id')::uuid; RETURN NEXT;
  END LOOP;
END $$;

-- Why the fields of a create or update cannot be written, or null.
CREATE FUNCTION private.duty_invalid(p_title text, p_assignments jsonb, p_start_date text, p_notify_time text) RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$
BEGIN
  IF p_title IS NULL OR btrim(p_title) = '' THEN RETURN 'title_required'; END IF;
  IF p_assignments IS NULL OR jsonb_typeof(p_assignments) <> 'array' THEN RETURN 'bad_arg'; END IF;
  IF jsonb_array_length(p_assignments) = 0 THEN RETURN 'assignments_required'; END IF;
  IF EXISTS (SELECT 1 FROM private.duty_pairs(p_assignments) x WHERE x.weekday IS NULL) THEN RETURN 'bad_arg'; END IF;
  IF private.duty_date(p_start_date) IS NULL THEN RETURN 'bad_arg'; END IF;
  IF p_notify_time IS NULL OR p_notify_time !~ '^([01]\d|2[0-3]):[0-5]\d(:[0-5]\d)?$' THEN RETURN 'bad_arg'; END IF;
  RETURN NULL;
END $$;

-- Posts one card from the sender to each distinct person (never to the sender).
CREATE FUNCTION private.duty_post(sender uuid, people uuid[], md jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  who uuid;
BEGIN
  FOR who IN SELECT DISTINCT x FROM unnest(people) x WHERE x IS NOT NULL LOOP
    PERFORM private.post_task_card(sender, who, md ->> 'roster_title', md);
  END LOOP;
END $$;

CREATE FUNCTION private.duty_members(r uuid) RETURNS uuid[]
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT COALESCE(array_agg(DISTINCT assignee_id), '{}') FROM public.duty_roster_weekday_assignments WHERE roster_id = r
$$;

CREATE FUNCTION public.create_duty_roster(p_title text DEFAULT NULL, p_assignments jsonb DEFAULT NULL,
  p_start_date text DEFAULT NULL, p_notify_time text DEFAULT NULL, p_description text DEFAULT NULL,
  p_location text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  bad text;
  rid uuid;
BEGIN
  IF auth.uid() IS NULL OR NOT private.is_admin() THEN RETURN jsonb_build_object('code', 'not_admin'); END IF;
  bad := private.duty_invalid(p_title, p_assignments, p_start_date, p_notify_time);
  IF bad IS NOT NULL THEN RETURN jsonb_build_object('code', bad); END IF;
  PERFORM pg_advisory_xact_lock(hashtext('duty_rosters_active'));
  IF EXISTS (SELECT 1 FROM public.duty_rosters WHERE status = 'active') THEN
    RETURN jsonb_build_object('code', 'roster_exists');
  END IF;
  INSERT INTO public.duty_rosters (title, description, location, created_by, start_date, notify_time)
  VALUES (btrim(p_title), NULLIF(btrim(p_description), ''), NULLIF(btrim(p_location), ''), auth.uid(),
          private.duty_date(p_start_date), p_notify_time::time)
  RETURNING id INTO rid;
  INSERT INTO public.duty_roster_weekday_assignments (roster_id, weekday, assignee_id)
  SELECT rid, x.weekday, x.assignee FROM private.duty_pairs(p_assignments) x;
  PERFORM private.duty_post(auth.uid(), private.duty_members(rid),
    jsonb_build_object('kind', 'duty_roster_added', 'roster_id', rid, 'roster_title', btrim(p_title)));
  RETURN jsonb_build_object('code', 'ok', 'roster_id', rid);
END $$;

CREATE FUNCTION public.update_duty_roster(p_roster_id text DEFAULT NULL, p_title text DEFAULT NULL,
  p_assignments jsonb DEFAULT NULL, p_start_date text DEFAULT NULL, p_notify_time text DEFAULT NULL,
  p_description text DEFAULT NULL, p_location text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  ro public.duty_rosters := private.duty_roster(p_roster_id);
  bad text;
BEGIN
  IF ro.id IS NULL THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF auth.uid() IS NULL OR ro.created_by IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_owner'); END IF;
  IF ro.status <> 'active' THEN RETURN jsonb_build_object('code', 'cancelled'); END IF;
  bad := private.duty_invalid(p_title, p_assignments, p_start_date, p_notify_time);
  IF bad IS NOT NULL THEN RETURN jsonb_build_object('code', bad); END IF;
  UPDATE public.duty_rosters SET title = btrim(p_title), description = NULLIF(btrim(p_description), ''),
    location = NULLIF(btrim(p_location), ''), start_date = private.duty_date(p_start_date), notify_time = p_notify_time::time
  WHERE id = ro.id;
  DELETE FROM public.duty_roster_weekday_assignments WHERE roster_id = ro.id;
  INSERT INTO public.duty_roster_weekday_assignments (roster_id, weekday, assignee_id)
  SELECT ro.id, x.weekday, x.assignee FROM private.duty_pairs(p_assignments) x;
  PERFORM private.duty_post(auth.uid(), private.duty_members(ro.id),
    jsonb_build_object('kind', 'duty_roster_updated', 'roster_id', ro.id, 'roster_title', btrim(p_title)));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.cancel_duty_roster(p_roster_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  ro public.duty_rosters := private.duty_roster(p_roster_id);
BEGIN
  IF ro.id IS NULL THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF auth.uid() IS NULL OR ro.created_by IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_owner'); END IF;
  IF ro.status <> 'active' THEN RETURN jsonb_build_object('code', 'already_cancelled'); END IF;
  UPDATE public.duty_rosters SET status = 'cancelled' WHERE id = ro.id;
  PERFORM private.duty_post(auth.uid(), private.duty_members(ro.id),
    jsonb_build_object('kind', 'duty_roster_cancelled', 'roster_id', ro.id, 'roster_title', ro.title));
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- The checks every manager action of a roster shares; null when the caller may go on.
CREATE FUNCTION private.duty_manager_refusal(ro public.duty_rosters) RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT CASE WHEN ro.id IS NULL THEN 'not_found'
              WHEN auth.uid() IS NULL OR ro.created_by IS DISTINCT FROM auth.uid() THEN 'not_manager'
              WHEN ro.status <> 'active' THEN 'cancelled' END
$$;

CREATE FUNCTION public.manager_cancel_duty_range(p_roster_id text DEFAULT NULL, p_from_date text DEFAULT NULL,
  p_to_date text DEFAULT NULL, p_reason text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  ro public.duty_rosters := private.duty_roster(p_roster_id);
  a date := private.duty_date(p_from_date);
  b date := private.duty_date(p_to_date);
  refusal text := private.duty_manager_refusal(ro);
  d date;
  who uuid;
  affected uuid[] := '{}';
BEGIN
  IF refusal IS NOT NULL THEN RETURN jsonb_build_object('code', refusal); END IF;
  IF a IS NULL OR b IS NULL OR b < a OR p_reason IS NULL OR btrim(p_reason) = '' THEN
    RETURN jsonb_build_object('code', 'bad_arg');
  END IF;
  IF b - a + 1 > 90 THEN RETURN jsonb_build_object('code', 'range_too_long'); END IF;
  FOR d IN SELECT g::date FROM generate_series(a, b, interval '1 day') g LOOP
    who := private.duty_assignee(ro.id, d);
    CONTINUE WHEN who IS NULL;
    affected := affected || who;
    INSERT INTO public.duty_roster_overrides (roster_id, duty_date, assignee_id, kind) VALUES (ro.id, d, NULL, 'cancel');
  END LOOP;
  PERFORM private.duty_post(auth.uid(), affected,
    jsonb_build_object('kind', 'duty_manager_cancel_notice', 'roster_id', ro.id, 'roster_title', ro.title,
                       'from_date', a, 'to_date', b, 'reason', btrim(p_reason), 'restored', false));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.manager_restore_duty_shift(p_roster_id text DEFAULT NULL, p_duty_date text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  ro public.duty_rosters := private.duty_roster(p_roster_id);
  d date := private.duty_date(p_duty_date);
  refusal text := private.duty_manager_refusal(ro);
  who uuid;
BEGIN
  IF refusal IS NOT NULL THEN RETURN jsonb_build_object('code', refusal); END IF;
  IF d IS NULL THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  DELETE FROM public.duty_roster_overrides WHERE roster_id = ro.id AND duty_date = d AND kind = 'cancel';
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'ok'); END IF;
  who := private.duty_assignee(ro.id, d);
  PERFORM private.duty_post(auth.uid(), ARRAY[who],
    jsonb_build_object('kind', 'duty_manager_cancel_notice', 'roster_id', ro.id, 'roster_title', ro.title,
                       'from_date', d, 'to_date', d, 'restored', true));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.review_duty_roster(p_log_id text DEFAULT NULL, p_done boolean DEFAULT NULL,
  p_message_id text DEFAULT NULL, p_note text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  lg public.duty_roster_logs;
  ro public.duty_rosters;
  st text;
BEGIN
  SELECT * INTO lg FROM public.duty_roster_logs WHERE id = private.duty_uuid(p_log_id) FOR UPDATE;
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  SELECT * INTO ro FROM public.duty_rosters WHERE id = lg.roster_id;
  IF auth.uid() IS NULL OR ro.created_by IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_manager'); END IF;
  IF p_done IS NULL THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  IF p_message_id IS NOT NULL AND private.duty_uuid(p_message_id) IS DISTINCT FROM lg.review_message_id THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  IF lg.status IN ('confirmed_done', 'confirmed_missed') THEN RETURN jsonb_build_object('code', 'already_reviewed'); END IF;
  st := CASE WHEN p_done THEN 'confirmed_done' ELSE 'confirmed_missed' END;
  UPDATE public.duty_roster_logs SET status = st, reviewed_at = now(), review_note = NULLIF(btrim(p_note), '')
  WHERE id = lg.id;
  PERFORM private.patch_task_card(lg.review_message_id, jsonb_build_object('status', st));
  PERFORM private.patch_task_card(lg.assignee_message_id, jsonb_build_object('status', st));
  PERFORM private.duty_post(auth.uid(), ARRAY[lg.assignee_id],
    jsonb_build_object('kind', 'duty_roster_result', 'roster_id', ro.id, 'roster_title', ro.title,
                       'duty_date', lg.duty_date, 'status', st));
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.report_duty_done(p_log_id text DEFAULT NULL, p_message_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  lg public.duty_roster_logs;
  ro public.duty_rosters;
  mid uuid;
BEGIN
  SELECT * INTO lg FROM public.duty_roster_logs WHERE id = private.duty_uuid(p_log_id) FOR UPDATE;
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF auth.uid() IS NULL OR lg.assignee_id IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_assignee'); END IF;
  IF p_message_id IS NOT NULL AND private.duty_uuid(p_message_id) IS DISTINCT FROM lg.assignee_message_id THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  IF lg.status IN ('confirmed_done', 'confirmed_missed') THEN RETURN jsonb_build_object('code', 'already_reviewed'); END IF;
  IF lg.status = 'done_reported' THEN RETURN jsonb_build_object('code', 'ok'); END IF;
  SELECT * INTO ro FROM public.duty_rosters WHERE id = lg.roster_id;
  UPDATE public.duty_roster_logs SET status = 'done_reported', reported_at = now() WHERE id = lg.id;
  PERFORM private.patch_task_card(lg.assignee_message_id,
    jsonb_build_object('status', 'done_reported', 'reported_at', private.iso_utc(now())));
  mid := private.post_task_card(auth.uid(), ro.created_by, ro.title,
    jsonb_build_object('kind', 'duty_roster_review', 'roster_id', ro.id, 'log_id', lg.id, 'roster_title', ro.title,
                       'duty_date', lg.duty_date, 'assignee_name', private.display_name(auth.uid()),
                       'status', 'done_reported'));
  UPDATE public.duty_roster_logs SET review_message_id = mid WHERE id = lg.id;
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.excuse_duty_roster_missed(p_log_id text DEFAULT NULL, p_reason text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  lg public.duty_roster_logs;
BEGIN
  SELECT * INTO lg FROM public.duty_roster_logs WHERE id = private.duty_uuid(p_log_id) FOR UPDATE;
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF auth.uid() IS NULL OR NOT EXISTS (SELECT 1 FROM public.duty_rosters r WHERE r.id = lg.roster_id AND r.created_by = auth.uid()) THEN
    RETURN jsonb_build_object('code', 'not_manager');
  END IF;
  IF p_reason IS NULL OR btrim(p_reason) = '' THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  IF lg.status <> 'confirmed_missed' THEN RETURN jsonb_build_object('code', 'not_missed'); END IF;
  IF lg.excused THEN RETURN jsonb_build_object('code', 'already_excused'); END IF;
  UPDATE public.duty_roster_logs SET excused = true, excuse_reason = btrim(p_reason) WHERE id = lg.id;
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.request_duty_swap(p_roster_id text DEFAULT NULL, p_from_date text DEFAULT NULL,
  p_to_user text DEFAULT NULL, p_to_date text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  ro public.duty_rosters := private.duty_roster(p_roster_id);
  a date := private.duty_date(p_from_date);
  b date := private.duty_date(p_to_date);
  other uuid := private.duty_uuid(p_to_user);
  sid uuid;
  mid uuid;
BEGIN
  IF auth.uid() IS NULL OR a IS NULL OR b IS NULL OR other IS NULL THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  IF ro.id IS NULL OR ro.status <> 'active' OR NOT EXISTS (SELECT 1 FROM public.profiles WHERE id = other) THEN
    RETURN jsonb_build_object('code', 'not_found');
  END IF;
  IF other = auth.uid() THEN RETURN jsonb_build_object('code', 'same_user'); END IF;
  IF a < private.duty_today() OR b < private.duty_today() THEN RETURN jsonb_build_object('code', 'in_past'); END IF;
  IF date_trunc('week', a) <> date_trunc('week', b) THEN RETURN jsonb_build_object('code', 'not_same_week'); END IF;
  IF EXISTS (SELECT 1 FROM public.duty_roster_logs l WHERE l.roster_id = ro.id AND l.duty_date IN (a, b)) THEN
    RETURN jsonb_build_object('code', 'too_late');
  END IF;
  IF private.duty_assignee(ro.id, a) IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_your_shift'); END IF;
  IF private.duty_assignee(ro.id, b) IS DISTINCT FROM other THEN RETURN jsonb_build_object('code', 'not_their_shift'); END IF;
  INSERT INTO public.duty_swap_requests (roster_id, from_user, from_date, to_user, to_date)
  VALUES (ro.id, auth.uid(), a, other, b) RETURNING id INTO sid;
  mid := private.post_task_card(auth.uid(), other, ro.title,
    jsonb_build_object('kind', 'duty_swap_request', 'swap_id', sid, 'roster_id', ro.id, 'roster_title', ro.title,
                       'from_user_name', private.display_name(auth.uid()), 'from_date', a, 'to_date', b,
                       'status', 'pending'));
  UPDATE public.duty_swap_requests SET card_message_id = mid WHERE id = sid;
  RETURN jsonb_build_object('code', 'ok', 'swap_id', sid);
END $$;

CREATE FUNCTION public.respond_duty_swap(p_swap_id text DEFAULT NULL, p_accept boolean DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  sw public.duty_swap_requests;
  ro public.duty_rosters;
  st text;
BEGIN
  SELECT * INTO sw FROM public.duty_swap_requests WHERE id = private.duty_uuid(p_swap_id) FOR UPDATE;
  IF NOT FOUND THEN RETURN jsonb_build_object('code', 'not_found'); END IF;
  IF auth.uid() IS NULL OR sw.to_user IS DISTINCT FROM auth.uid() THEN RETURN jsonb_build_object('code', 'not_recipient'); END IF;
  IF p_accept IS NULL THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  IF sw.status <> 'pending' THEN RETURN jsonb_build_object('code', 'already_decided'); END IF;
  SELECT * INTO ro FROM public.duty_rosters WHERE id = sw.roster_id FOR UPDATE;
  IF p_accept THEN
    IF ro.status <> 'active' OR sw.from_date < private.duty_today() OR sw.to_date < private.duty_today()
       OR private.duty_assignee(ro.id, sw.from_date) IS DISTINCT FROM sw.from_user
       OR private.duty_assignee(ro.id, sw.to_date) IS DISTINCT FROM sw.to_user
       OR EXISTS (SELECT 1 FROM public.duty_roster_logs l WHERE l.roster_id = ro.id AND l.duty_date IN (sw.from_date, sw.to_date)) THEN
      RETURN jsonb_build_object('code', 'stale');
    END IF;
    DELETE FROM public.duty_roster_overrides
    WHERE roster_id = ro.id AND duty_date IN (sw.from_date, sw.to_date) AND kind = 'swap';
    INSERT INTO public.duty_roster_overrides (roster_id, duty_date, assignee_id, kind)
    VALUES (ro.id, sw.from_date, sw.to_user, 'swap'), (ro.id, sw.to_date, sw.from_user, 'swap');
  END IF;
  st := CASE WHEN p_accept THEN 'accepted' ELSE 'declined' END;
  UPDATE public.duty_swap_requests SET status = st, decided_at = now() WHERE id = sw.id;
  PERFORM private.patch_task_card(sw.card_message_id, jsonb_build_object('status', st));
  PERFORM private.duty_post(auth.uid(), ARRAY[sw.from_user],
    jsonb_build_object('kind', 'duty_swap_result', 'roster_id', ro.id, 'roster_title', ro.title,
                       'from_date', sw.from_date, 'to_date', sw.to_date, 'status', st));
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- The daily card: once the notify time has passed in the organisation's zone, today's log for
-- the day's assignee and its card from the bot; none on Sundays or cancelled days. The unique
-- day key makes parallel runs create one log and one card.
CREATE FUNCTION private.run_duty_reminders() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  tz text := private.org_time_zone();
  today date := (now() AT TIME ZONE tz)::date;
  ro public.duty_rosters;
  who uuid;
  lid uuid;
  mid uuid;
BEGIN
  FOR ro IN SELECT * FROM public.duty_rosters WHERE status = 'active' LOOP
    CONTINUE WHEN (now() AT TIME ZONE tz)::time < ro.notify_time OR today < ro.start_date;
    who := private.duty_assignee(ro.id, today);
    CONTINUE WHEN who IS NULL OR extract(isodow FROM today) = 7;
    INSERT INTO public.duty_roster_logs (roster_id, duty_date, assignee_id) VALUES (ro.id, today, who)
    ON CONFLICT (roster_id, duty_date) DO NOTHING RETURNING id INTO lid;
    CONTINUE WHEN lid IS NULL;
    mid := private.post_task_card(COALESCE(private.bot_account(), ro.created_by), who, ro.title,
      jsonb_build_object('kind', 'duty_roster_assigned', 'roster_id', ro.id, 'log_id', lid, 'roster_title', ro.title,
                         'duty_date', today, 'status', 'pending'));
    UPDATE public.duty_roster_logs SET assignee_message_id = mid WHERE id = lid;
  END LOOP;
END $$;
-- ==== Duty rosters (end) =======================================================================

-- ---------------------------------------------------------------------------------------------
-- Leave requests: filing, deciding and withdrawing through three procedures answering {code}.
-- Clients write no leave row. The board (active approver pool members) approves; each request's
-- card goes from the requester to the approver in their direct chat and follows the status.
-- ---------------------------------------------------------------------------------------------

-- A client's id text as a uuid, or null when it is not one (a bad id never raises).
CREATE FUNCTION private.leave_uuid(t text) RETURNS uuid
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN t ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN t::uuid END
$$;

-- Whether the person is an active member of the approver pool (the board).
CREATE FUNCTION private.is_leave_board(u uuid) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public AS $$
  SELECT COALESCE(EXISTS (SELECT 1 FROM public.leave_approver_pool b JOIN public.profiles p ON p.id = b.user_id
                          WHERE b.user_id = u AND b.active AND p.status = 'active'), false)
$$;

CREATE FUNCTION private.leave_type_label(t text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE t WHEN 'annual' THEN 'Nghỉ phép năm' WHEN 'unpaid' THEN 'Nghỉ không lương' WHEN 'sick' THEN 'Nghỉ ốm'
                WHEN 'regime' THEN 'Nghỉ chế độ' WHEN 'maternity' THEN 'Nghỉ thai sản' WHEN 'comp_off' THEN 'Nghỉ bù'
                WHEN 'late' THEN 'Đi muộn' WHEN 'early_leave' THEN 'Về sớm' WHEN 'out' THEN 'Ra ngoài'
                WHEN 'business_trip' THEN 'Công tác' WHEN 'remote' THEN 'Làm từ xa (WFH)' WHEN 'other' THEN 'Khác'
                ELSE 'Xin phép' END
$$;

-- The card fields of a request, for the approver's card and the handover card.
CREATE FUNCTION private.leave_card(r public.leave_requests, kind text) RETURNS jsonb
LANGUAGE sql STABLE SET search_path = public AS $$
  SELECT jsonb_strip_nulls(jsonb_build_object(
    'kind', kind, 'request_id', r.id, 'type', r.type, 'type_label', private.leave_type_label(r.type),
    'start_at', r.start_at, 'end_at', r.end_at,
    'total_days', CASE WHEN kind = 'leave_request' THEN r.total_days END,
    'reason_preview', CASE WHEN kind = 'leave_request' THEN NULLIF(left(r.reason, 200), '') END,
    'requester_name', private.display_name(r.requester_id),
    'approver_id', CASE WHEN kind = 'leave_request' THEN r.approver_id END,
    'status', CASE WHEN kind = 'leave_request' THEN r.status END))
$$;

CREATE FUNCTION public.create_leave_request(p_type text DEFAULT NULL, p_start text DEFAULT NULL,
    p_end text DEFAULT NULL, p_reason text DEFAULT NULL, p_approver_id text DEFAULT NULL,
    p_total_days real DEFAULT NULL, p_handover_to text DEFAULT NULL, p_attachment_url text DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
  s timestamptz := private.cal_time(p_start);
  e timestamptz := private.cal_time(p_end);
  approver uuid := private.leave_uuid(p_approver_id);
  handover uuid := private.leave_uuid(p_handover_to);
  r public.leave_requests;
  card uuid;
BEGIN
  IF me IS NULL THEN RETURN jsonb_build_object('code', 'error'); END IF;
  IF btrim(COALESCE(p_reason, '')) = '' THEN RETURN jsonb_build_object('code', 'reason_required'); END IF;
  IF s IS NULL OR e IS NULL OR e <= s THEN RETURN jsonb_build_object('code', 'bad_range'); END IF;
  IF p_type IS NULL OR p_type NOT IN ('annual', 'unpaid', 'sick', 'regime', 'maternity', 'comp_off', 'late',
                                      'early_leave', 'out', 'business_trip', 'remote', 'other') THEN
    RETURN jsonb_build_object('code', 'bad_type');
  END IF;
  IF approver IS NOT DISTINCT FROM me THEN RETURN jsonb_build_object('code', 'self_approver'); END IF;
  IF approver IS NULL OR NOT private.is_leave_board(approver) THEN
    RETURN jsonb_build_object('code', 'bad_approver');
  END IF;
  IF p_handover_to IS NOT NULL AND (handover IS NULL OR handover = me OR NOT EXISTS (
       SELECT 1 FROM public.profiles WHERE id = handover AND status = 'active' AND role <> 'bot')) THEN
    RETURN jsonb_build_object('code', 'bad_arg');
  END IF;
  IF p_total_days IS NULL OR p_total_days < 0 OR p_total_days = 'NaN'::real OR p_total_days > 366 THEN
    RETURN jsonb_build_object('code', 'bad_arg');
  END IF;
  -- One request at a time per person and period: concurrent filings of the caller queue here.
  PERFORM pg_advisory_xact_lock(hashtextextended('leave:' || me::text, 0));
  IF EXISTS (SELECT 1 FROM public.leave_requests x WHERE x.requester_id = me AND x.status IN ('pending', 'approved')
             AND x.start_at < e AND x.end_at > s) THEN
    RETURN jsonb_build_object('code', 'overlap');
  END IF;
  INSERT INTO public.leave_requests (requester_id, type, start_at, end_at, total_days, reason, handover_to,
                                     approver_id, status, dm_group_id)
  VALUES (me, p_type, s, e, p_total_days, btrim(p_reason), handover, approver, 'pending',
          private.direct_room(me, approver))
  RETURNING * INTO r;
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata)
  VALUES (r.dm_group_id, me, 'Đơn xin phép: ' || private.leave_type_label(r.type), 'text',
          private.leave_card(r, 'leave_request'))
  RETURNING id INTO card;
  UPDATE public.leave_requests SET card_message_id = card WHERE id = r.id;
  IF handover IS NOT NULL THEN
    INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata)
    VALUES (private.direct_room(me, handover), me, 'Bàn giao công việc: ' || private.leave_type_label(r.type), 'text',
            private.leave_card(r, 'leave_handover'));
  END IF;
  RETURN jsonb_build_object('code', 'ok', 'request_id', r.id);
END $$;

-- The request's card follows its status, whichever screen decided.
CREATE FUNCTION private.leave_patch_card(r public.leave_requests) RETURNS void
LANGUAGE sql SET search_path = public AS $$
  UPDATE public.messages
  SET metadata = (COALESCE(metadata, '{}') - 'note')
                 || jsonb_strip_nulls(jsonb_build_object('status', r.status, 'decided_at', r.decided_at,
                                                         'note', r.decision_note))
  WHERE id = r.card_message_id
$$;

CREATE FUNCTION public.decide_leave_request(p_request_id text DEFAULT NULL, p_approve boolean DEFAULT NULL,
    p_message_id text DEFAULT NULL, p_note text DEFAULT NULL)
RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
  r public.leave_requests;
BEGIN
  SELECT * INTO r FROM public.leave_requests WHERE id = private.leave_uuid(p_request_id) FOR UPDATE;
  -- Strangers do not learn that the request exists.
  IF me IS NULL OR r.id IS NULL OR NOT (me IN (r.requester_id, r.approver_id) OR me IS NOT DISTINCT FROM r.handover_to
                                        OR private.is_leave_board(me) OR private.is_admin()) THEN
    RETURN jsonb_build_object('code', 'not_found');
  END IF;
  IF r.approver_id IS DISTINCT FROM me THEN RETURN jsonb_build_object('code', 'not_approver'); END IF;
  IF p_message_id IS NOT NULL AND private.leave_uuid(p_message_id) IS DISTINCT FROM r.card_message_id THEN
    RETURN jsonb_build_object('code', 'stale_card');
  END IF;
  IF r.status = 'cancelled' THEN RETURN jsonb_build_object('code', 'cancelled'); END IF;
  IF r.status <> 'pending' THEN RETURN jsonb_build_object('code', 'decided'); END IF;
  IF p_approve IS NULL THEN RETURN jsonb_build_object('code', 'bad_arg'); END IF;
  UPDATE public.leave_requests
  SET status = CASE WHEN p_approve THEN 'approved' ELSE 'rejected' END, decided_at = now(),
      decision_note = NULLIF(btrim(p_note), '')
  WHERE id = r.id RETURNING * INTO r;
  PERFORM private.leave_patch_card(r);
  RETURN jsonb_build_object('code', 'ok');
END $$;

CREATE FUNCTION public.cancel_leave_request(p_request_id text DEFAULT NULL) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public AS $$
DECLARE
  me uuid := auth.uid();
  r public.leave_requests;
BEGIN
  SELECT * INTO r FROM public.leave_requests WHERE id = private.leave_uuid(p_request_id) FOR UPDATE;
  IF me IS NULL OR r.id IS NULL OR NOT (me IN (r.requester_id, r.approver_id) OR me IS NOT DISTINCT FROM r.handover_to
                                        OR private.is_leave_board(me) OR private.is_admin()) THEN
    RETURN jsonb_build_object('code', 'not_found');
  END IF;
  IF r.requester_id IS DISTINCT FROM me THEN RETURN jsonb_build_object('code', 'not_requester'); END IF;
  IF r.status IN ('rejected', 'cancelled') THEN RETURN jsonb_build_object('code', 'already_final'); END IF;
  IF r.status = 'approved' AND r.start_at <= now() THEN RETURN jsonb_build_object('code', 'too_late'); END IF;
  UPDATE public.leave_requests SET status = 'cancelled' WHERE id = r.id RETURNING * INTO r;
  PERFORM private.leave_patch_card(r);
  RETURN jsonb_build_object('code', 'ok');
END $$;

-- End of the leave requests backend

-- ---------------------------------------------------------------------------------------------
-- Function privileges: deny by default, then each function to exactly the roles that call it.
-- backend/function_grants.txt lists the decision for every function; a test compares it with
-- the catalogue, so a new function without a decision fails. Trigger functions and the
-- gateway's own helpers (which it runs before taking on a caller's role) are granted to nobody.
-- ---------------------------------------------------------------------------------------------
DO $$
DECLARE
  f regprocedure;
BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
           WHERE n.nspname IN ('public', 'private', 'auth', 'storage')
             AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid
                             AND d.deptype = 'e') LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC, anon, authenticated, service_role', f);
  END LOOP;
END $$;

GRANT EXECUTE ON FUNCTION auth.jwt(), auth.uid(), auth.role() TO anon, authenticated, service_role;
-- Sign-in by user name happens before there is a session.
GRANT EXECUTE ON FUNCTION public.email_for_username(text) TO anon, authenticated, service_role;
-- Row-level security, column defaults, guards and the realtime service call these as the user.
GRANT EXECUTE ON FUNCTION private.is_member(uuid), private.is_group_admin(uuid), private.is_admin(),
  private.group_of_message(uuid), private.group_of_poll(uuid), private.group_of_call(uuid), private.in_task(uuid),
  private.can_post(uuid, uuid), private.client_message_ok(uuid, text, jsonb), private.can_remove_member(uuid, uuid),
  private.can_join_call_channel(text), private.can_see(text, jsonb) TO authenticated;
-- Remote procedures of signed-in users.
GRANT EXECUTE ON FUNCTION public.touch_last_seen(), public.run_deadline_reminders(), public.run_event_reminders(),
  public.admin_set_user_locked(uuid, boolean), public.admin_delete_user(uuid), public.get_groups_preview(),
  public.mark_group_read(uuid), public.hide_message_for_user(uuid, uuid), public.search_messages(text, uuid, int),
  public.poll_add_option(uuid, text), public.create_dm_group(uuid), public.create_group(text, text, text, text[]),
  public.add_member_to_group(uuid, uuid, text), public.get_task_comment_meta(), public.mark_task_read(uuid),
  public.update_group_info(uuid, text, text), public.update_group_avatar(uuid, text),
  public.delete_group_by_member(uuid), public.admin_groups_for_user(uuid), public.admin_last_sign_in()
  TO authenticated, service_role;
-- Tasks: access rules, deadline and invitation procedures.
GRANT EXECUTE ON FUNCTION private.is_task_owner(uuid), private.is_task_member(uuid),
  private.task_owner_ids(text[], uuid, uuid), private.task_assignee_ids(text[], uuid) TO authenticated;
GRANT EXECUTE ON FUNCTION public.send_task_invite(uuid, uuid, boolean), public.remind_task_member(uuid, uuid),
  public.request_task_extension(uuid, text, text, uuid), public.confirm_task_deadline(uuid, uuid, boolean),
  public.decide_task_extension(uuid, boolean, uuid), public.cancel_task_extension(uuid) TO authenticated, service_role;
-- Calendar writes and their helpers (the helpers run inside the definers only).
GRANT EXECUTE ON FUNCTION public.create_calendar_event(text, text, text, boolean, text[], text, text, text, int, text, text),
  public.update_calendar_event(text, text, text, text, boolean, text[], text, text, text, int, text, text),
  public.delete_calendar_event(text), public.skip_calendar_occurrences(text, text[]),
  public.unskip_calendar_occurrences(text, text[]) TO authenticated, service_role;
-- Leave requests: the three procedures (the helpers run inside the definers only).
GRANT EXECUTE ON FUNCTION public.create_leave_request(text, text, text, text, text, real, text, text),
  public.decide_leave_request(text, boolean, text, text), public.cancel_leave_request(text) TO authenticated, service_role;

-- ---- Duty rosters (begin) ----
GRANT EXECUTE ON FUNCTION public.create_duty_roster(text, jsonb, text, text, text, text),
  public.update_duty_roster(text, text, jsonb, text, text, text, text), public.cancel_duty_roster(text),
  public.manager_cancel_duty_range(text, text, text, text), public.manager_restore_duty_shift(text, text),
  public.review_duty_roster(text, boolean, text, text), public.report_duty_done(text, text),
  public.excuse_duty_roster_missed(text, text), public.request_duty_swap(text, text, text, text),
  public.respond_duty_swap(text, boolean) TO authenticated, service_role;
-- ---- Duty rosters (end) ----
